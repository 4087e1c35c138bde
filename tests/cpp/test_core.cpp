// Construction, storage blocks, views, element access, identity and reshape.

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "TestSupport.h"

using Tarn::BaseTensor;
using Tarn::DataTensor;
using Tarn::Tensor;
using namespace TarnTest;

namespace {

template <class T>
class CoreTest : public ::testing::Test {};
TYPED_TEST_SUITE(CoreTest, AllElementTypes);

TYPED_TEST(CoreTest, DefaultConstructionIsEmptyWithItsOwnBlockAndFlag)
{
    using T = TypeParam;
    Tensor<T> a, b;
    EXPECT_EQ(a.nbDims(), 0u);
    EXPECT_EQ(a.size(), 0u);
    // With no dims the slice size is 0, not 1: a one-dimensional tensor has slice size 1, and the
    // empty product is not used here.
    EXPECT_EQ(a.sliceSize, 0u);
    EXPECT_TRUE(a.empty());
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(a.storageOffset, 0u);
    EXPECT_TRUE(a.begin() == a.end());
    EXPECT_TRUE(a.data().empty());
    EXPECT_TRUE(a.conversionCache.empty());
    // Each default-constructed tensor gets a storage block of its own, so two of them never alias.
    EXPECT_NE(a.storage, b.storage);
    // Setting the flag on a leaves b invalid, so each new tensor also has a validity flag of its
    // own.
    a.setValid();
    EXPECT_TRUE(a.isValid());
    EXPECT_FALSE(b.isValid());
}

TYPED_TEST(CoreTest, ShapeAndValueFillEveryElementOfANewBlock)
{
    using T = TypeParam;
    const T value = sample<T>(4);
    // The initializer-list overload and the std::vector overload are checked side by side and must
    // agree.
    Tensor<T> a({2, 3}, value);
    Tensor<T> b(std::vector<unsigned int>{2, 3}, value);
    for (const Tensor<T>* t : {&a, &b}) {
        EXPECT_EQ(t->dims(), (std::vector<unsigned int>{2, 3}));
        EXPECT_EQ(t->size(), 6u);
        // The slice size is the product of every dim but the last: 2 for {2, 3}, 6 for {2, 3, 4}.
        EXPECT_EQ(t->sliceSize, 2u);
        EXPECT_EQ(t->storageOffset, 0u);
        // The block is filled at construction, so it has no pending size left to apply.
        EXPECT_EQ(t->storage->pendingSize, 0u);
        EXPECT_EQ(t->data().size(), 6u);
        EXPECT_FALSE(t->isValid());
        EXPECT_EQ(ownElements(*t), std::vector<T>(6, value));
    }
    EXPECT_NE(a.storage, b.storage);
    EXPECT_NE(a.validFlags, b.validFlags);
    // Writing into a must not show in b, because each constructor made its own block.
    a.begin()[0] = sample<T>(5);
    EXPECT_TRUE(b.begin()[0] == value);
}

// The first dim varies fastest: element (x, y) of a {2, 3} tensor sits at x + 2 * y.
TYPED_TEST(CoreTest, RawElementsAreCopiedInMemoryOrder)
{
    using T = TypeParam;
    std::vector<T> source = samples<T>(10, 6);
    std::unique_ptr<T[]> raw(new T[6]);
    for (int k = 0; k < 6; ++k)
        raw[k] = source[k];
    Tensor<T> t(std::vector<unsigned int>{2, 3}, raw.get());
    EXPECT_EQ(ownElements(t), source);
    // (1, 2) maps to 1 + 2 * 2 = 5, and (1, 0) maps to 1.
    EXPECT_TRUE(t({1, 2}) == source[5]);
    EXPECT_TRUE(t({1, 0}) == source[1]);
    EXPECT_FALSE(t.isValid());
    // The constructor copied the raw buffer, so a later write to the buffer leaves the tensor
    // unchanged.
    raw[0] = sample<T>(99);
    EXPECT_TRUE(t.begin()[0] == source[0]);
}

TYPED_TEST(CoreTest, ElementVectorConstructorChecksTheCount)
{
    using T = TypeParam;
    const std::vector<T> values = samples<T>(0, 6);
    Tensor<T> t({3, 2}, values);
    EXPECT_EQ(ownElements(t), values);
    // Dims {4, 2} need 8 elements, but the vector holds only 6, so the temporary is refused.
    expectThrowWithMessage<std::runtime_error>([&] { Tensor<T>({4, 2}, values); }, "Invalid size.");
}

TYPED_TEST(CoreTest, SubTensorsAreViewsOfTheLastDimension)
{
    using T = TypeParam;
    Tensor<T> t = sequence<T>({2, 3, 4});
    for (unsigned int i = 0; i < 4; ++i) {
        // Indexing picks a slice of the last dim. It drops that dim and starts at i * sliceSize,
        // which is 6 * i here, while sharing the block and flag.
        const Tensor<T> sub = t[i];
        EXPECT_EQ(sub.dims(), (std::vector<unsigned int>{2, 3}));
        EXPECT_EQ(sub.storageOffset, 6 * i);
        EXPECT_EQ(sub.size(), 6u);
        EXPECT_EQ(sub.sliceSize, 2u);
        EXPECT_EQ(sub.storage, t.storage);
        EXPECT_EQ(sub.validFlags, t.validFlags);
        EXPECT_EQ(ownElements(sub), samples<T>(6 * i, 6));
    }
    const Tensor<T>& constant = t;
    // On {2, 3, 4}, [1] starts at 6, [2] adds 2 * 2 to give 10, and [1] adds 1 * 1 to give 11.
    // That last step leaves no dims and one element.
    Tensor<T> element = constant[1][2][1];
    EXPECT_EQ(element.nbDims(), 0u);
    EXPECT_EQ(element.storageOffset, 11u);
    EXPECT_EQ(element.size(), 1u);
    EXPECT_EQ(element.sliceSize, 0u);
    // A view writes straight into the shared block, and setting its flag marks the whole tensor
    // valid.
    element.begin()[0] = sample<T>(100);
    EXPECT_TRUE(t.begin()[11] == sample<T>(100));
    element.setValid();
    EXPECT_TRUE(t.isValid());
}

TYPED_TEST(CoreTest, CopiesAndViewsOutliveTheirSource)
{
    using T = TypeParam;
    // The source is held by unique_ptr so that it can be destroyed while the copy and the view
    // still exist.
    auto source = std::make_unique<Tensor<T>>(sequence<T>({3, 2}));
    Tensor<T> copy(*source);
    Tensor<T> view = (*source)[1];
    EXPECT_EQ(copy.storage, source->storage);
    EXPECT_TRUE(copy.conversionCache.empty());
    // The copy and the view share ownership of the block, so both still read it after the source
    // is destroyed. The view [1] of {3, 2} starts at 3.
    source.reset();
    EXPECT_EQ(ownElements(copy), samples<T>(0, 6));
    EXPECT_EQ(ownElements(view), samples<T>(3, 3));
}

TYPED_TEST(CoreTest, IdentityIsTheElementTypesTypeInfo)
{
    using T = TypeParam;
    Tensor<T> t;
    const BaseTensor& base = t;
    // The addresses of the type_info objects are compared, not only their names.
    EXPECT_EQ(&base.getType(), &typeid(T));
    EXPECT_EQ(base.getTypeName(), typeid(T).name());
    Tensor<T> other({2}, sample<T>(0));
    // Tensors of the same element type report the same type_info object, whatever their shape.
    EXPECT_EQ(&other.getType(), &t.getType());
}

TYPED_TEST(CoreTest, DeletingThroughTheBaseRunsTheElementTypesDestructor)
{
    using T = TypeParam;
    auto* tensor = new Tensor<T>({4}, sample<T>(1));
    // The block belongs to Tensor<T>: only its destructor lets go of it.
    const std::weak_ptr<Tarn::DataTensor<T>> block = tensor->storage;
    std::unique_ptr<BaseTensor> t(tensor);
    t.reset();
    EXPECT_TRUE(block.expired());  // the sanitizer run also reports a leak or a bad delete
}

TEST(Core, TypeNames)
{
    // The expected strings are the names typeid(T).name() gives under the Itanium C++ ABI used by
    // GCC and Clang, so this table is tied to that ABI.
    const std::vector<std::pair<const char*, std::string>> names = {
        {Tensor<float>().getTypeName(), "f"},
        {Tensor<double>().getTypeName(), "d"},
        {Tensor<half_float::half>().getTypeName(), "N10half_float4halfE"},
        {Tensor<bool>().getTypeName(), "b"},
        {Tensor<char>().getTypeName(), "c"},
        {Tensor<signed char>().getTypeName(), "a"},
        {Tensor<unsigned char>().getTypeName(), "h"},
        {Tensor<short>().getTypeName(), "s"},
        {Tensor<unsigned short>().getTypeName(), "t"},
        {Tensor<int>().getTypeName(), "i"},
        {Tensor<unsigned int>().getTypeName(), "j"},
        {Tensor<long>().getTypeName(), "l"},
        {Tensor<unsigned long>().getTypeName(), "m"},
        {Tensor<long long>().getTypeName(), "x"},
        {Tensor<unsigned long long>().getTypeName(), "y"},
        {Tensor<Tarn::UIntVector>().getTypeName(), "St6vectorIjSaIjEE"},
        {Tensor<Tarn::UCharPair>().getTypeName(), "St4pairIhhE"},
        {Tensor<Tarn::ULongLongCharPair>().getTypeName(), "St4pairIycE"},
        {Tensor<Tarn::ULongLongIntPair>().getTypeName(), "St4pairIyiE"},
        {Tensor<Tarn::ComplexDouble>().getTypeName(), "St7complexIdE"},
    };
    for (const auto& [name, expected] : names)
        EXPECT_EQ(name, expected);
    // long and int stay distinct types even on platforms where they have the same width.
    EXPECT_NE(&Tensor<long>().getType(), &Tensor<int>().getType());
}

// One row of expectations: the dims, then the slice size, element count and accessor results
// expected for them.
struct ShapeCase {
    std::vector<unsigned int> dims;
    unsigned int sliceSize, elementCount;
    unsigned int dimX, dimY, dimD, dimZ, dimB;
};

TEST(Core, SizesAndDimAccessors)
{
    // Missing dims read as 0 in the accessors. dimX, dimY and dimD are the first three dims, and
    // dimB is the last. The two 65536 rows are accepted because a zero dim keeps both the slice
    // size and the element count at 0.
    const std::vector<ShapeCase> cases = {
        {{}, 0, 0, 0, 0, 0, 0, 0},
        {{5}, 1, 5, 5, 0, 0, 0, 5},
        {{0}, 1, 0, 0, 0, 0, 0, 0},
        {{2, 3}, 2, 6, 2, 3, 0, 2, 3},
        {{3, 0}, 3, 0, 3, 0, 0, 3, 0},
        {{0, 3}, 0, 0, 0, 3, 0, 0, 3},
        {{2, 3, 4}, 6, 24, 2, 3, 4, 4, 4},
        {{4, 0, 3}, 0, 0, 4, 0, 3, 3, 3},
        {{2, 3, 4, 5}, 24, 120, 2, 3, 4, 4, 5},
        {{2, 3, 4, 5, 6}, 120, 720, 2, 3, 4, 5, 6},
        {{0, 65536, 65536}, 0, 0, 0, 65536, 65536, 65536, 65536},
        {{65536, 65536, 0, 2}, 0, 0, 65536, 65536, 0, 0, 2},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.dims));
        // Every shape is built with the fill value 7, so a zero-element shape must still be
        // accepted by the value constructor.
        Tensor<int> t(c.dims, 7);
        EXPECT_EQ(t.sliceSize, c.sliceSize);
        EXPECT_EQ(t.size(), c.elementCount);
        EXPECT_EQ(t.data().size(), c.elementCount);
        EXPECT_EQ(t.empty(), c.elementCount == 0);
        EXPECT_EQ(t.nbDims(), c.dims.size());
        EXPECT_EQ(t.dims(), c.dims);
        EXPECT_EQ(t.dimX(), c.dimX);
        EXPECT_EQ(t.dimY(), c.dimY);
        EXPECT_EQ(t.dimD(), c.dimD);
        EXPECT_EQ(t.dimZ(), c.dimZ);
        EXPECT_EQ(t.dimB(), c.dimB);
    }
}

TEST(Core, ShapesBeyond32BitsAreRefusedBeforeAnythingIsMade)
{
    // Each shape has an element count or a slice size of at least 2^32. For example, 2 * 2 *
    // 1073741824 = 2^32 elements, though its slice size is only 4.
    const std::vector<std::vector<unsigned int>> shapes = {
        {65536, 65536},
        {65536, 65536, 0},  // no elements, but the slice size does not fit
        {4294967295u, 2},
        {2, 2, 1073741824u},
    };
    // The single int is never read, because the raw constructor must refuse the shape before it
    // copies anything.
    int raw = 0;
    for (const auto& dims : shapes) {
        SCOPED_TRACE(::testing::PrintToString(dims));
        EXPECT_THROW(Tensor<float>(dims, 1.0f), std::length_error);
        EXPECT_THROW(Tensor<int>(dims, &raw), std::length_error);
        EXPECT_THROW(Tensor<bool>(dims, true), std::length_error);
        Tensor<int> empty({0}, 0);
        // A failed reshape must leave the dims exactly as they were.
        EXPECT_THROW(empty.reshape(dims), std::length_error);
        EXPECT_EQ(empty.dims(), std::vector<unsigned int>{0});
    }
}

TEST(Core, ElementAccessByCoordinates)
{
    Tensor<int> t = sequence<int>({2, 3});  // holds 1 to 6
    // Values are index + 1 here. (1, 2) maps to 5 and holds 6, (1, 0) maps to 1 and holds 2, and
    // (0, 1) maps to 2 and holds 3.
    EXPECT_EQ(t({1, 2}), 6);
    EXPECT_EQ(t({1, 0}), 2);
    EXPECT_EQ(t({0, 1}), 3);
    EXPECT_EQ(t({1, 2, 9}), 6);  // coordinates beyond the dims are ignored
    // (0, 2) maps to index 4, so the write lands in data()[4].
    t({0, 2}) = 50;
    EXPECT_EQ(t.data()[4], 50);

    Tensor<int> row = t[1];
    // Row [1] starts at 1 * sliceSize = 2, so row({1}) reads index 3, which holds 4.
    EXPECT_EQ(row.storageOffset, 2u);
    EXPECT_EQ(row({1}), 4);
    EXPECT_EQ(&*row.begin(), &t.data()[2]);
    EXPECT_EQ(&*row.end(), &t.data()[4]);
    // data() returns the whole shared block, not just the view's two elements.
    EXPECT_EQ(row.data().size(), 6u);

    // A coordinate at or above its dimension is combined like any other, as
    // long as it stays inside the block.
    EXPECT_EQ(t({3, 0}), 4);
    // (0, 3) maps to 0 + 3 * 2 = 6, which is past the 6-element block.
    EXPECT_THROW(t({0, 3}), std::runtime_error);
    EXPECT_THROW(t({1}), std::runtime_error);  // fewer coordinates than dims
    const Tensor<int>& constant = t;
    // The const overload checks bounds too: (7, 7) maps to 21.
    EXPECT_THROW(constant({7, 7}), std::runtime_error);

    Tensor<bool> bits({4}, false);
    Tensor<bool> bitView = bits[2];
    // With no dims, empty coordinates address the view's single element at offset 2.
    bitView({}) = true;
    // The casts select the const operator(), so reading back does not go through the writable
    // path.
    EXPECT_TRUE(static_cast<const Tensor<bool>&>(bits)({2}));
    EXPECT_FALSE(static_cast<const Tensor<bool>&>(bits)({1}));
}

TEST(Core, ViewsAtTheEdges)
{
    Tensor<int> empty({2, 0, 5}, 1);
    // With a slice size of 0, index 3 still yields offset 3 * 0 = 0 and an empty view.
    Tensor<int> sub = empty[3];
    EXPECT_EQ(sub.dims(), (std::vector<unsigned int>{2, 0}));
    EXPECT_EQ(sub.size(), 0u);
    EXPECT_EQ(sub.sliceSize, 0u);
    EXPECT_EQ(sub.storageOffset, 0u);
    EXPECT_TRUE(sub.begin() == sub.end());

    Tensor<int> line = sequence<int>({5});
    Tensor<int> third = line[3];
    EXPECT_EQ(third.nbDims(), 0u);
    EXPECT_EQ(third.size(), 1u);
    EXPECT_EQ(ownElements(third), std::vector<int>{4});

    // The arguments after the flag are taken as offset 1, count 3 and slice size 2. The count may
    // differ from the product of the dims, here 3 against 4.
    Tensor<int> view({2, 2}, line.storage, line.validFlags, 1, 3, 2);
    EXPECT_EQ(ownElements(view), (std::vector<int>{2, 3, 4}));

    Tensor<int> none;
    // A tensor without dims has no slices to index.
    EXPECT_THROW(none[0], std::runtime_error);
}

TEST(Core, ElementsOutsideTheBlockAreNeverReached)
{
    Tensor<int> t = sequence<int>({4});
    // Offset 2 with 3 elements reaches index 4 of a 4-element block, so any whole-range access
    // must throw.
    Tensor<int> beyond({3}, t.storage, t.validFlags, 2, 3, 1);
    EXPECT_THROW(beyond.begin(), std::runtime_error);
    EXPECT_THROW(beyond.end(), std::runtime_error);
    EXPECT_THROW(static_cast<const Tensor<int>&>(beyond).begin(), std::runtime_error);
    EXPECT_THROW(beyond.checkedElements("test"), std::runtime_error);
    // Single-element access is checked per element: ({2}) maps to index 4 and throws, while ({1})
    // maps to index 3 and still works.
    EXPECT_THROW(beyond({2}), std::runtime_error);
    EXPECT_EQ(beyond({1}), 4);  // still inside the block
}

TEST(Core, RawElementEdgeCases)
{
    // A null pointer is accepted whenever there are no elements to read, and {3, 0} still keeps
    // its slice size of 3.
    Tensor<float> none(std::vector<unsigned int>{}, static_cast<const float*>(nullptr));
    EXPECT_EQ(none.size(), 0u);
    Tensor<float> zero(std::vector<unsigned int>{3, 0}, static_cast<const float*>(nullptr));
    EXPECT_EQ(zero.sliceSize, 3u);
    EXPECT_EQ(zero.size(), 0u);
    EXPECT_THROW(Tensor<float>(std::vector<unsigned int>{2}, static_cast<const float*>(nullptr)),
                 std::runtime_error);

    // bool elements are read as bytes: any non-zero byte is true.
    const unsigned char bytes[] = {0, 1, 2, 0, 255};
    bool flags[5];
    std::memcpy(flags, bytes, sizeof flags);
    Tensor<bool> bits(std::vector<unsigned int>{5}, &flags[0]);
    EXPECT_EQ(bits.data(), (std::vector<bool>{false, true, true, false, true}));

    // Each element vector is copied, so a later push_back on the source does not reach the tensor.
    Tarn::UIntVector lists[2] = {{1, 2}, {3}};
    Tensor<Tarn::UIntVector> t(std::vector<unsigned int>{2}, &lists[0]);
    lists[0].push_back(9);
    EXPECT_EQ(t.data()[0], (Tarn::UIntVector{1, 2}));
}

TEST(Core, ReshapeChangesOnlyTheShape)
{
    Tensor<int> t = sequence<int>({2, 3});
    const std::vector<int> before = ownElements(t);
    // Reshape keeps the elements and recomputes the slice size: 3 for {3, 2} and 1 for {6}.
    t.reshape({3, 2});
    EXPECT_EQ(t.sliceSize, 3u);
    EXPECT_EQ(ownElements(t), before);
    t.reshape(std::vector<unsigned int>{6});
    EXPECT_EQ(t.sliceSize, 1u);
    t.reshape({2, 3});
    // Each dim in the message is followed by a space, then "= count". The shape is unchanged after
    // the throw.
    expectThrowWithMessage<std::runtime_error>(
        [&] { t.reshape({2, 2}); },
        "Tensor<T>::reshape(): new size (2 2  = 4) does not match current size (2 3  = 6)\n");
    EXPECT_EQ(t.dims(), (std::vector<unsigned int>{2, 3}));
    EXPECT_EQ(t.size(), 6u);
    EXPECT_EQ(t.sliceSize, 2u);

    Tensor<int> none;
    // A zero-element tensor may take any shape whose count is also 0, including no dims at all.
    none.reshape({0, 7});
    EXPECT_EQ(none.dims(), (std::vector<unsigned int>{0, 7}));
    none.reshape(std::vector<unsigned int>{});
    EXPECT_EQ(none.nbDims(), 0u);

    // The view [1] holds 2 elements, so {1, 2} fits. Reshaping it changes only the view's own
    // dims, not t's.
    Tensor<int> view = t[1];
    view.reshape({1, 2});
    EXPECT_EQ(view.dims(), (std::vector<unsigned int>{1, 2}));
    EXPECT_EQ(t.dims(), (std::vector<unsigned int>{2, 3}));
}

TEST(Core, ValidityFlagIsSharedByCopiesAndViews)
{
    Tensor<float> t({2, 2}, 0.0f);
    Tensor<float> copy(t);
    Tensor<float> view = t[0];
    Tensor<float> other({2, 2}, 0.0f);
    // The flag is shared, so setting it through the view, whatever argument is passed, is seen
    // through t and through the copy.
    view.setValid(3);
    EXPECT_TRUE(t.isValid());
    EXPECT_TRUE(copy.isValid(-1));
    EXPECT_FALSE(other.isValid());
    t.clearValid();
    EXPECT_FALSE(view.isValid());
}

TEST(Core, StorageBlocksApplyTheirPendingSizeOnFirstUse)
{
    // This constructor only records a pending size. materialize() then sizes the elements with
    // zero values and clears the record, and a second call keeps the size at 5.
    auto block = std::make_shared<DataTensor<int>>(5u);
    EXPECT_EQ(block->pendingSize, 5u);
    EXPECT_TRUE(block->elements.empty());
    EXPECT_EQ(block->materialize(), std::vector<int>(5, 0));
    EXPECT_EQ(block->pendingSize, 0u);
    EXPECT_EQ(block->materialize().size(), 5u);

    // A view over a pending block applies it at its first element access.
    auto pending = std::make_shared<DataTensor<bool>>(33u);
    // The view covers offset 0, count 33 and slice size 1 of the pending block. Its begin()
    // applies the pending size before counting.
    const Tensor<bool> bits({33}, pending, std::make_shared<std::vector<char>>(1, 0), 0, 33, 1);
    EXPECT_EQ(pending->pendingSize, 33u);
    EXPECT_EQ(std::count(bits.begin(), bits.end(), true), 0);
    EXPECT_EQ(pending->pendingSize, 0u);

    std::vector<bool> source(33, false);
    source[32] = true;
    // The vector constructor copies its source, so resetting source[32] afterwards leaves the
    // block's bit set.
    auto copied = std::make_shared<DataTensor<bool>>(source);
    source[32] = false;
    EXPECT_TRUE(copied->elements[32]);
}

}  // namespace
