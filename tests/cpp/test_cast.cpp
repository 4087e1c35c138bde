// tensor_cast's results and conversion cache, assignment from a tensor of any
// element type, and synchronizeToH.

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "TestSupport.h"

using Tarn::BaseDataTensor;
using Tarn::BaseTensor;
using Tarn::DataTensor;
using Tarn::Tensor;
using Tarn::tensor_cast;
using namespace TarnTest;

namespace {

// The block tensor keeps in its cache for element type T (null when none).
template <class T>
std::shared_ptr<BaseDataTensor> cachedBlock(const BaseTensor& tensor)
{
    // The cache is keyed by the address of the type_info of the target type.
    const auto entry = tensor.conversionCache.find(&typeid(T));
    return entry == tensor.conversionCache.end() ? nullptr : entry->second;
}

// Assigns through BaseTensor references, the form in which source and destination may hold
// different element types.
BaseTensor& assign(BaseTensor& destination, const BaseTensor& source)
{
    return destination = source;
}

// ---------------------------------------------------------------------------
// tensor_cast: same-type casts.

template <class T>
class CastTargetTest : public ::testing::Test {};
using CastTargets = ::testing::Types<float, double, half_float::half, bool, char, signed char,
                                     unsigned char, short, unsigned short, int, unsigned int,
                                     long, unsigned long, long long, unsigned long long,
                                     Tarn::ComplexDouble>;
TYPED_TEST_SUITE(CastTargetTest, CastTargets);

// A cast to the view's own type makes no conversion. It is another view of the same block with the
// same validity flag, and neither tensor gets a cache entry.
TYPED_TEST(CastTargetTest, SameTypeCastSharesTheViewsStorage)
{
    using T = TypeParam;
    Tensor<T> tensor = sequence<T>({2, 3});
    const Tensor<T> view = tensor[1];
    Tensor<T> cast = tensor_cast<T>(view);
    EXPECT_EQ(cast.storage, tensor.storage);
    EXPECT_EQ(cast.validFlags, tensor.validFlags);
    // tensor[1] of {2, 3} starts at 1 * sliceSize = 1 * 2.
    EXPECT_EQ(cast.storageOffset, 2u);
    EXPECT_EQ(cast.dims(), (Dims{2}));
    EXPECT_EQ(cast.size(), 2u);
    EXPECT_EQ(cast.sliceSize, view.sliceSize);
    EXPECT_TRUE(view.conversionCache.empty());
    EXPECT_TRUE(cast.conversionCache.empty());
    // Writing through the cast shows in tensor, which proves that the block is shared.
    cast.begin()[0] = sample<T>(40);
    EXPECT_TRUE(tensor.begin()[2] == sample<T>(40));
}

// ---------------------------------------------------------------------------
// tensor_cast: converting casts and the cache.

TEST(CastCache, ConvertingCastIsAViewOfTheCachedBlock)
{
    // An int tensor cast to float gives a new block of its 6 converted elements, kept in the
    // source's cache. The result is a view of the whole block. Its slice size is 3, the element
    // count of one index of the last dimension.
    Tensor<int> source({3, 2}, std::vector<int>{1, 2, 3, 4, 5, 6});
    Tensor<float> cast = tensor_cast<float>(source);
    EXPECT_EQ(ownElements(cast), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(cast.dims(), (Dims{3, 2}));
    EXPECT_EQ(cast.size(), 6u);
    EXPECT_EQ(cast.sliceSize, 3u);
    EXPECT_EQ(cast.storageOffset, 0u);
    EXPECT_TRUE(cast.conversionCache.empty());
    ASSERT_EQ(source.conversionCache.size(), 1u);
    EXPECT_EQ(cachedBlock<float>(source), cast.storage);
    EXPECT_EQ(cast.storage->pendingSize, 0u);
    EXPECT_EQ(cast.storage->elements.size(), 6u);

    // The validity flag is the source's.
    EXPECT_EQ(cast.validFlags, source.validFlags);
    // The result shares the source's validity flag, so marking it valid marks the source valid.
    cast.setValid();
    EXPECT_TRUE(source.isValid());
}

// A later cast to the same type refills the cached block in place, with no new allocation. Every
// earlier result therefore shows the source's current values.
TEST(CastCache, LaterCastsRefillTheSameBlock)
{
    Tensor<int> source({4}, std::vector<int>{1, 2, 3, 4});
    Tensor<float> first = tensor_cast<float>(source);
    const float* elements = first.storage->elements.data();

    source.begin()[0] = 10;
    Tensor<float> second = tensor_cast<float>(source);
    EXPECT_EQ(second.storage, first.storage);
    EXPECT_EQ(second.storage->elements.data(), elements);  // no new allocation
    EXPECT_EQ(source.conversionCache.size(), 1u);
    EXPECT_EQ(ownElements(first), (std::vector<float>{10, 2, 3, 4}));

    // Writing through a result changes the other results, never the source.
    second.begin()[1] = 20;
    EXPECT_EQ(first.begin()[1], 20.0f);
    EXPECT_EQ(ownElements(source), (std::vector<int>{10, 2, 3, 4}));
}

// Each target type gets its own cache entry. -1 becomes 255 as unsigned char, and nonzero values
// become true as bool. A repeated cast to double finds its block and adds no entry.
TEST(CastCache, OneBlockPerTargetType)
{
    const Tensor<short> source({3}, std::vector<short>{-1, 0, 2});
    const Tensor<float> f = tensor_cast<float>(source);
    const Tensor<double> d = tensor_cast<double>(source);
    const Tensor<bool> b = tensor_cast<bool>(source);
    const Tensor<unsigned char> u = tensor_cast<unsigned char>(source);
    EXPECT_EQ(source.conversionCache.size(), 4u);
    EXPECT_EQ(cachedBlock<float>(source), f.storage);
    EXPECT_EQ(cachedBlock<double>(source), d.storage);
    EXPECT_EQ(cachedBlock<bool>(source), b.storage);
    EXPECT_EQ(cachedBlock<unsigned char>(source), u.storage);
    EXPECT_EQ(ownElements(b), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(ownElements(u), (std::vector<unsigned char>{255, 0, 2}));

    EXPECT_EQ(tensor_cast<double>(source).storage, d.storage);
    EXPECT_EQ(source.conversionCache.size(), 4u);
}

TEST(CastCache, ResultsOutliveTheSource)
{
    // The source is destroyed before the result is read. The result's shared storage keeps the
    // converted block alive.
    std::unique_ptr<Tensor<int>> source(new Tensor<int>({2}, std::vector<int>{7, 8}));
    const Tensor<double> cast = tensor_cast<double>(*source);
    source.reset();
    EXPECT_EQ(ownElements(cast), (std::vector<double>{7, 8}));
}

// A view casts into its own cache, into a block of just its 2 elements at offset 0, and the viewed
// tensor gets no entry. A copy of tensor starts with its own cache, so the two casts give
// different blocks with equal values.
TEST(CastCache, ViewsAndCopiesCastIntoTheirOwnCaches)
{
    Tensor<int> tensor({2, 3}, std::vector<int>{1, 2, 3, 4, 5, 6});
    const Tensor<int> view = tensor[1];  // elements 3 and 4, at offset 2
    const Tensor<double> cast = tensor_cast<double>(view);
    EXPECT_EQ(cast.storageOffset, 0u);
    EXPECT_EQ(ownElements(cast), (std::vector<double>{3, 4}));
    EXPECT_EQ(cast.storage->elements.size(), 2u);
    EXPECT_EQ(view.conversionCache.size(), 1u);
    EXPECT_TRUE(tensor.conversionCache.empty());

    const Tensor<int> copy(tensor);
    const Tensor<double> fromCopy = tensor_cast<double>(copy);
    const Tensor<double> fromTensor = tensor_cast<double>(tensor);
    EXPECT_NE(fromCopy.storage, fromTensor.storage);
    EXPECT_EQ(ownElements(fromCopy), ownElements(fromTensor));
    EXPECT_EQ(copy.conversionCache.size(), 1u);
    EXPECT_EQ(tensor.conversionCache.size(), 1u);
}

// A default tensor casts to one with no dims and no elements. {0, 3} keeps its dims, with no
// elements.
TEST(CastCache, EmptySources)
{
    const Tensor<int> none;
    const Tensor<float> cast = tensor_cast<float>(none);
    EXPECT_EQ(cast.nbDims(), 0u);
    EXPECT_EQ(cast.size(), 0u);
    EXPECT_TRUE(cast.storage->elements.empty());

    const Tensor<int> zero({0, 3}, 1);
    const Tensor<half_float::half> castZero = tensor_cast<half_float::half>(zero);
    EXPECT_EQ(castZero.dims(), (Dims{0, 3}));
    EXPECT_EQ(castZero.size(), 0u);
    EXPECT_TRUE(castZero.storage->elements.empty());
}

// The view claims elements 2..5 of a 4-element block. The cast makes the float cache entry and
// then throws before writing into it, which leaves the block empty.
TEST(CastCache, ASourceOutsideItsBlockIsRefusedBeforeAnythingIsWritten)
{
    const Tensor<int> tensor({4}, std::vector<int>{1, 2, 3, 4});
    const Tensor<int> outside = viewOf(tensor, {4}, 2, 4);  // elements 2..5 of a 4-element block
    expectThrowWithMessage<std::runtime_error>(
        [&] { tensor_cast<float>(outside); },
        "tensor_cast(): tensor elements (2 + 4) lie outside the storage block (4)\n");
    const auto block = std::dynamic_pointer_cast<DataTensor<float>>(cachedBlock<float>(outside));
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->elements.empty());
}

// A source grown from {2} to {2, 2} gets new zero elements, 1,2,0,0, and then 4 at index 3; the
// cached block grows to match. After shrinking to {1}, the block keeps its 4 elements and only the
// first is refilled, giving 9,2,0,4.
TEST(CastCache, AGrownSourceGrowsTheBlockAShrunkOneKeepsIt)
{
    Tensor<int> source({2}, std::vector<int>{1, 2});
    const Tensor<float> before = tensor_cast<float>(source);
    source.resize({2, 2});
    source.begin()[3] = 4;
    const Tensor<float> grown = tensor_cast<float>(source);
    EXPECT_EQ(grown.storage, before.storage);
    EXPECT_EQ(grown.dims(), (Dims{2, 2}));
    EXPECT_EQ(ownElements(grown), (std::vector<float>{1, 2, 0, 4}));

    source.resize({1});
    source.begin()[0] = 9;
    const Tensor<float> shrunk = tensor_cast<float>(source);
    EXPECT_EQ(shrunk.storage, before.storage);
    EXPECT_EQ(ownElements(shrunk), (std::vector<float>{9}));
    EXPECT_EQ(shrunk.storage->elements, (std::vector<float>{9, 2, 0, 4}));
}

// ---------------------------------------------------------------------------
// Assignment from a tensor of any element type.

template <class T>
class CastAssignTest : public ::testing::Test {};
TYPED_TEST_SUITE(CastAssignTest, AllElementTypes);

// A same-type source is copied into the destination's own elements. Only the first 2 of 6 change,
// the dims stay {3, 2}, and assign returns the destination. A later write to the source does not
// show.
TYPED_TEST(CastAssignTest, SameTypeSourceIsCopiedNotShared)
{
    using T = TypeParam;
    Tensor<T> destination = sequence<T>({3, 2});
    Tensor<T> source({2}, samples<T>(20, 2));
    BaseTensor& result = assign(destination, source);
    EXPECT_EQ(&result, static_cast<BaseTensor*>(&destination));
    std::vector<T> expected = samples<T>(20, 2);
    for (const T& v : samples<T>(2, 4))
        expected.push_back(v);
    EXPECT_EQ(ownElements(destination), expected);
    EXPECT_EQ(destination.dims(), (Dims{3, 2}));
    EXPECT_NE(destination.storage, source.storage);
    source.begin()[0] = sample<T>(99);
    EXPECT_TRUE(destination.begin()[0] == sample<T>(20));
}

// Assigning a tensor to itself, or to a copy sharing its block, leaves the values as they were.
TYPED_TEST(CastAssignTest, SelfAndShallowCopiesCopyNothing)
{
    using T = TypeParam;
    Tensor<T> tensor = sequence<T>({4});
    const Tensor<T> copy(tensor);
    assign(tensor, tensor);
    assign(tensor, copy);
    EXPECT_EQ(ownElements(tensor), samples<T>(0, 4));
}

// Forward: the destination covers block elements 2..5 and the source covers 0..3. Copying as
// through a temporary gives 0,1,0,1,2,3, where an element-by-element copy would give 0,1,0,1,0,1.
// Backward: the destination covers 0..3 and the source 2..5, which gives 2,3,4,5,4,5.
TYPED_TEST(CastAssignTest, OverlappingViewsOfOneBlockCopyAsThroughATemporary)
{
    using T = TypeParam;
    for (const bool forward : {true, false}) {
        const Tensor<T> tensor = sequence<T>({6});
        Tensor<T> destination = viewOf(tensor, {4}, forward ? 2 : 0, 4);
        const Tensor<T> source = viewOf(tensor, {4}, forward ? 0 : 2, 4);
        assign(destination, source);
        const std::vector<int> order = forward ? std::vector<int>{0, 1, 0, 1, 2, 3}
                                               : std::vector<int>{2, 3, 4, 5, 4, 5};
        EXPECT_EQ(tensor.storage->elements, samplesAt<T>(order))
            << (forward ? "forward" : "backward");
    }
}

// A source larger than the destination is refused for another element type and for the same one.
// larger's cache stays empty, so the size check comes before any conversion.
TYPED_TEST(CastAssignTest, LargerSourcesAndMisplacedTensorsAreRefusedUntouched)
{
    using T = TypeParam;
    Tensor<T> destination = sequence<T>({2});
    const Tensor<int> larger({3}, 1);
    const std::string oversize = "Tensor<T>::operator=(): source size (3) exceeds tensor size (2)\n";
    expectThrowWithMessage<std::runtime_error>([&] { assign(destination, larger); }, oversize);
    const Tensor<T> largerSame = sequence<T>({3});
    expectThrowWithMessage<std::runtime_error>([&] { assign(destination, largerSame); }, oversize);
    EXPECT_EQ(ownElements(destination), samples<T>(0, 2));
    EXPECT_TRUE(larger.conversionCache.empty());  // nothing was converted

    // A view whose elements run past its block.
    Tensor<T> outside = viewOf(destination, {2}, 1, 2);
    // outside starts at offset 1 and covers 2 elements of a 2-element block, 1 + 2 > 2. It is
    // refused, and the block keeps its values.
    const Tensor<T> small({1}, sample<T>(9));
    expectThrowWithMessage<std::runtime_error>(
        [&] { assign(outside, small); },
        "Tensor<T>::operator=(): tensor elements (1 + 2) lie outside the storage block (2)\n");
    EXPECT_EQ(destination.storage->elements, samples<T>(0, 2));
}

// The source is converted into the destination's existing elements through the source's float
// cache entry. A smaller source overwrites only its own count of elements, so the tail 5, 6 and
// the dims {3, 2} remain.
TEST(CastAssign, ConvertsIntoTheExistingElements)
{
    Tensor<float> destination({3, 2}, 0.5f);
    const Tensor<int> source({3, 2}, std::vector<int>{1, 2, 3, 4, 5, 6});
    assign(destination, source);
    EXPECT_EQ(ownElements(destination), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(destination.dims(), (Dims{3, 2}));
    EXPECT_TRUE(cachedBlock<float>(source));

    // A smaller source leaves the tail.
    const Tensor<double> smaller({4}, std::vector<double>{-1, -2, -3, -4});
    assign(destination, smaller);
    EXPECT_EQ(ownElements(destination), (std::vector<float>{-1, -2, -3, -4, 5, 6}));
    EXPECT_EQ(destination.dims(), (Dims{3, 2}));
}

// row is the view at offset 3, so the short values land in block elements 3 and 4 as doubles.
TEST(CastAssign, AViewWritesIntoTheSharedBlock)
{
    Tensor<double> tensor({3, 3}, 0.0);
    Tensor<double> row = tensor[1];  // offset 3
    assign(row, Tensor<short>({2}, std::vector<short>{7, -7}));
    EXPECT_EQ(tensor.storage->elements,
              (std::vector<double>{0, 0, 0, 7, -7, 0, 0, 0, 0}));
}

// As bool, 0 and -0 give false, while 0.5 and NaN give true; the fifth element keeps its value.
// UINT_MAX is exact as a double. As half, 65519 rounds to the largest finite value 0x7BFF, and
// -1e-8 underflows to negative zero 0x8000.
TEST(CastAssign, IntoBoolAndComplexAndHalf)
{
    Tensor<bool> bits({5}, true);
    assign(bits, Tensor<float>({4}, std::vector<float>{0.0f, -0.0f, 0.5f, NAN}));
    EXPECT_EQ(ownElements(bits), (std::vector<bool>{false, false, true, true, true}));

    Tensor<Tarn::ComplexDouble> complex({2}, Tarn::ComplexDouble(1, 1));
    assign(complex, Tensor<unsigned int>({2}, std::vector<unsigned int>{4294967295u, 3}));
    EXPECT_EQ(ownElements(complex),
              (std::vector<Tarn::ComplexDouble>{{4294967295.0, 0.0}, {3.0, 0.0}}));

    Tensor<half_float::half> halves({2}, half_float::half(1.0f));
    assign(halves, Tensor<float>({2}, std::vector<float>{65519.0f, -1e-8f}));
    EXPECT_EQ(halves.begin()[0].bits(), 0x7BFFu);
    EXPECT_EQ(halves.begin()[1].bits(), 0x8000u);
}

// Assigning a source to its own earlier cast result gives the source's new values. The result
// keeps the cached block as its storage.
TEST(CastAssign, AnEarlierCastResultTakesItsSourcesNewValues)
{
    Tensor<int> source({3}, std::vector<int>{1, 2, 3});
    Tensor<float> cast = tensor_cast<float>(source);
    source.begin()[2] = 30;
    assign(cast, source);
    EXPECT_EQ(ownElements(cast), (std::vector<float>{1, 2, 30}));
    EXPECT_EQ(cast.storage, cachedBlock<float>(source));
}

// A float destination refuses char, long, unsigned long, bool and complex sources with the same
// message and keeps its values. A char destination still takes a char source, since a same-type
// copy needs no cast.
TEST(CastAssign, RefusedSourcesLeaveTheValues)
{
    Tensor<float> destination({2}, std::vector<float>{1, 2});
    const std::string refused = "tensor_cast(): tensor type not supported!";
    expectThrowWithMessage<std::runtime_error>(
        [&] { assign(destination, Tensor<char>({2}, 'a')); }, refused);
    expectThrowWithMessage<std::runtime_error>(
        [&] { assign(destination, Tensor<long>({2}, 1L)); }, refused);
    expectThrowWithMessage<std::runtime_error>(
        [&] { assign(destination, Tensor<unsigned long>({2}, 1UL)); }, refused);
    expectThrowWithMessage<std::runtime_error>(
        [&] { assign(destination, Tensor<bool>({2}, true)); }, refused);
    expectThrowWithMessage<std::runtime_error>(
        [&] { assign(destination, Tensor<Tarn::ComplexDouble>({2}, Tarn::ComplexDouble())); },
        refused);
    EXPECT_EQ(ownElements(destination), (std::vector<float>{1, 2}));

    Tensor<char> chars({2}, 'x');
    assign(chars, Tensor<char>({2}, std::vector<char>{'a', 'b'}));
    EXPECT_EQ(ownElements(chars), (std::vector<char>{'a', 'b'}));
}

// UIntVector elements are copied, so a later push_back on a source element does not show. Any
// other source type is refused with the not-assignable message, and so is another pair type.
TEST(CastAssign, TypesWithoutCastAcceptOnlyTheirOwnType)
{
    using Tarn::UIntVector;
    Tensor<UIntVector> destination({2}, UIntVector{});
    Tensor<UIntVector> source({2}, std::vector<UIntVector>{{1, 2}, {3}});
    assign(destination, source);
    source.begin()[0].push_back(5);
    EXPECT_EQ(ownElements(destination), (std::vector<UIntVector>{{1, 2}, {3}}));

    const std::string notAssignable = "tensor_cast(): tensor type not supported (not assignable)!";
    expectThrowWithMessage<std::runtime_error>(
        [&] { assign(destination, Tensor<int>({2}, 1)); }, notAssignable);
    Tensor<Tarn::UCharPair> pairs({1}, Tarn::UCharPair(1, 2));
    const Tensor<Tarn::ULongLongCharPair> otherPairs({1}, Tarn::ULongLongCharPair());
    expectThrowWithMessage<std::runtime_error>([&] { assign(pairs, otherPairs); }, notAssignable);
    expectThrowWithMessage<std::runtime_error>(
        [&] { assign(pairs, Tensor<UIntVector>({1}, UIntVector{})); }, notAssignable);
    EXPECT_TRUE(pairs.begin()[0] == Tarn::UCharPair(1, 2));
}

// ---------------------------------------------------------------------------
// synchronizeToH.

TYPED_TEST(CastAssignTest, SynchronizeToHGivesShapeAndValues)
{
    using T = TypeParam;
    // Into an empty tensor of the same type, synchronizeToH gives the source's dims, slice size
    // and values in a separate block.
    const Tensor<T> source = sequence<T>({2, 3});
    Tensor<T> destination;
    source.synchronizeToH(destination);
    EXPECT_EQ(destination.dims(), (Dims{2, 3}));
    EXPECT_EQ(destination.sliceSize, 2u);
    EXPECT_EQ(ownElements(destination), samples<T>(0, 6));
    EXPECT_NE(destination.storage, source.storage);

    // Into itself: nothing changes.
    Tensor<T> self = sequence<T>({3});
    // Synchronizing a tensor into itself leaves its dims and values as they were.
    self.synchronizeToH(self);
    EXPECT_EQ(self.dims(), (Dims{3}));
    EXPECT_EQ(ownElements(self), samples<T>(0, 3));
}

TEST(CastSynchronize, AcrossElementTypes)
{
    // A float source synchronized into doubles converts through its double cache entry.
    const Tensor<float> source({2, 2}, std::vector<float>{1.5f, -2.5f, 3.0f, 4.0f});
    Tensor<double> doubles;
    source.synchronizeToH(doubles);
    EXPECT_EQ(doubles.dims(), (Dims{2, 2}));
    EXPECT_EQ(ownElements(doubles), (std::vector<double>{1.5, -2.5, 3, 4}));
    EXPECT_TRUE(cachedBlock<double>(source));

    // A 7-element int tensor takes the shape {2, 2}, and the float values are cut toward zero: 1.5
    // gives 1, -2.5 gives -2. The call goes through BaseTensor.
    Tensor<int> ints({7}, 9);
    static_cast<const BaseTensor&>(source).synchronizeToH(ints);
    EXPECT_EQ(ints.dims(), (Dims{2, 2}));
    EXPECT_EQ(ownElements(ints), (std::vector<int>{1, -2, 3, 4}));
}

// The destination takes the source's shape before the conversion is refused. floats becomes {3,
// 1}, keeping 1, 1 and gaining a zero third element. vectors becomes {2}.
TEST(CastSynchronize, ARefusedTypeLeavesTheNewShape)
{
    const Tensor<char> chars({3, 1}, 'a');
    Tensor<float> floats({2}, 1.0f);
    expectThrowWithMessage<std::runtime_error>([&] { chars.synchronizeToH(floats); },
                                               "tensor_cast(): tensor type not supported!");
    EXPECT_EQ(floats.dims(), (Dims{3, 1}));
    EXPECT_EQ(floats.storage->elements, (std::vector<float>{1, 1, 0}));

    Tensor<Tarn::UIntVector> vectors;
    expectThrowWithMessage<std::runtime_error>(
        [&] { Tensor<int>({2}, 1).synchronizeToH(vectors); },
        "tensor_cast(): tensor type not supported (not assignable)!");
    EXPECT_EQ(vectors.dims(), (Dims{2}));
}

}  // namespace
