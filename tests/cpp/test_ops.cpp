// Shape and content changes, fill, swap, assignment, equality and clone, for
// every element type.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

// The cases fix sliceSize as the first dim when there are two dims, 1 for a single dim and 0 for
// none.
template <class T>
void expectShape(const Tensor<T>& t, const Dims& dims, unsigned int sliceSize, unsigned int count)
{
    EXPECT_EQ(t.dims(), dims);
    EXPECT_EQ(t.sliceSize, sliceSize);
    EXPECT_EQ(t.size(), count);
}

// ---------------------------------------------------------------------------
// Shape and content changes

template <class T>
class OpsShapeTest : public ::testing::Test {};
TYPED_TEST_SUITE(OpsShapeTest, AllElementTypes);

// Each case pairs a starting and a target shape with the sliceSize and element count expected
// after the resize.
struct ResizeCase {
    Dims from, to;
    unsigned int sliceSize, elementCount;
};

// elementCount is the product of the target dims, so any zero dim gives 0, and an empty Dims gives
// 0 as well, not 1.
const std::vector<ResizeCase> resizeCases = {
    {{2, 3}, {3, 3}, 3, 9},   // grows; kept elements keep flat positions, not coordinates
    {{2, 3}, {2, 4}, 2, 8},   // grows by whole slices
    {{2, 3}, {2, 2}, 2, 4},   // shrinks
    {{2, 3}, {2, 3}, 2, 6},   // same dims keep every element
    {{2, 3}, {}, 0, 0},       // no dims, no elements
    {{2, 3}, {3, 0}, 3, 0},
    {{2, 3}, {0, 3}, 0, 0},
    {{2, 3}, {5}, 1, 5},
    {{2}, {1}, 1, 1},
    {{}, {2, 2}, 2, 4},
};

TYPED_TEST(OpsShapeTest, ResizeKeepsTheLeadingElementsAndAppendsNewOnes)
{
    using T = TypeParam;
    const T value = sample<T>(50);
    for (const ResizeCase& c : resizeCases) {
        SCOPED_TRACE(::testing::PrintToString(c.from) + " -> " + ::testing::PrintToString(c.to));
        // The leading min(old, new) elements must survive and the rest take the value or T(); for
        // {2,3} to {2,2}, 6 elements are held, 4 are wanted, and samples 0 to 3 stay.
        const unsigned int oldCount = BaseTensor::computeSizes(c.from, "test").elementCount;
        const unsigned int kept = std::min(oldCount, c.elementCount);
        for (bool withValue : {false, true}) {
            Tensor<T> t = sequence<T>(c.from);
            t.setValid();
            // Block and flag pointers are recorded to show that resize works on the same block in
            // place and keeps the flag that setValid set.
            const auto block = t.storage;
            const auto flags = t.validFlags;
            if (withValue)
                t.resize(c.to, value);
            else
                t.resize(c.to);
            expectShape(t, c.to, c.sliceSize, c.elementCount);
            std::vector<T> expected = samples<T>(0, static_cast<int>(kept));
            // For {2,3} to {3,3}, kept is 6: samples 0 to 5 followed by three copies of the value,
            // or of T() without one.
            expected.resize(c.elementCount, withValue ? value : T());
            EXPECT_EQ(t.data(), expected);
            EXPECT_EQ(t.storage, block);
            EXPECT_EQ(t.validFlags, flags);
            EXPECT_EQ(t.storageOffset, 0u);
            EXPECT_TRUE(t.isValid());
        }
    }
}

TYPED_TEST(OpsShapeTest, AssignMakesEveryElementACopyOfTheValue)
{
    using T = TypeParam;
    const T value = sample<T>(7);
    // Starting shapes smaller than, equal to and larger than {2,3}, including no dims, must all
    // end as six copies.
    for (const Dims& from : {Dims{}, Dims{2}, Dims{2, 3}, Dims{4, 4}}) {
        SCOPED_TRACE(::testing::PrintToString(from));
        Tensor<T> t = sequence<T>(from);
        t.assign(Dims{2, 3}, value);
        expectShape(t, {2, 3}, 2, 6);
        EXPECT_EQ(t.data(), std::vector<T>(6, value));
        t.data()[0] = sample<T>(8);
        EXPECT_TRUE(t.data()[1] == value);  // every element is a copy of its own
    }
    Tensor<T> none = sequence<T>({3});
    // A zero leading dim gives sliceSize 0 and no elements, whatever the tensor held before.
    none.assign(Dims{0, 2}, value);
    expectShape(none, {0, 2}, 0, 0);
    EXPECT_TRUE(none.data().empty());
}

TYPED_TEST(OpsShapeTest, InitializerListFormsForwardToTheVectorForms)
{
    using T = TypeParam;
    const T value = sample<T>(3);
    Tensor<T> a = sequence<T>({3}), b = sequence<T>({3});
    a.resize({2, 2}, value);
    b.resize(Dims{2, 2}, value);
    EXPECT_EQ(a.dims(), b.dims());
    EXPECT_EQ(a.data(), b.data());
    a.assign({2, 2}, value);
    b.assign(Dims{2, 2}, value);
    EXPECT_EQ(a.dims(), b.dims());
    EXPECT_EQ(a.data(), b.data());

    // Through the base reference, resize, reserve and clear are called without a value, so they
    // must reach the Tensor<T> behind it.
    BaseTensor& base = a;
    base.resize({5});
    expectShape(a, {5}, 1, 5);
    EXPECT_EQ(a.data().size(), 5u);
    // The shape becomes {4,4} with 16 elements counted, while the five held elements stay where
    // they are.
    base.reserve({4, 4});
    expectShape(a, {4, 4}, 4, 16);
    base.clear();
    expectShape(a, {}, 0, 0);
    EXPECT_TRUE(a.data().empty());
}

TYPED_TEST(OpsShapeTest, ReserveChangesTheShapeButNotTheElements)
{
    using T = TypeParam;
    Tensor<T> t = sequence<T>({2, 3});
    t.reserve(Dims{4, 3});
    expectShape(t, {4, 3}, 4, 12);
    EXPECT_EQ(t.data(), samples<T>(0, 6));
    EXPECT_GE(t.data().capacity(), 12u);
    // The reserved shape has no elements yet: they are refused, never read.
    EXPECT_THROW(t.begin(), std::runtime_error);
    EXPECT_THROW(t.fill(sample<T>(1)), std::runtime_error);
    t.resize(Dims{4, 3});
    // Resizing to the reserved dims adds the six missing elements, so all 12 can now be reached.
    EXPECT_EQ(ownElements(t).size(), 12u);

    Tensor<T> u = sequence<T>({2, 3});
    // Reserving empty dims drops the shape to nothing but leaves all six elements in the block.
    u.reserve(Dims{});
    expectShape(u, {}, 0, 0);
    EXPECT_EQ(u.data(), samples<T>(0, 6));
}

TYPED_TEST(OpsShapeTest, ClearRemovesDimsAndElementsButKeepsBlockFlagAndCache)
{
    using T = TypeParam;
    Tensor<T> t = sequence<T>({2, 3});
    t.setValid();
    // The cache entry is planted by hand, only to show that clear leaves it in place.
    t.conversionCache[&typeid(int)] = std::make_shared<DataTensor<int>>(3u);
    const auto block = t.storage;
    // The view is taken before the clear so that it still points at elements the clear removes.
    Tensor<T> view = t[1];
    t.clear();
    expectShape(t, {}, 0, 0);
    EXPECT_TRUE(t.empty());
    EXPECT_TRUE(t.data().empty());
    EXPECT_EQ(t.storage, block);
    EXPECT_TRUE(t.isValid());
    EXPECT_EQ(t.conversionCache.size(), 1u);
    // clear empties the dimensions but keeps their capacity for the next shape.
    EXPECT_GE(t.dimensions.capacity(), 2u);
    EXPECT_THROW(view.begin(), std::runtime_error);  // its elements are gone
    t.clear();
    expectShape(t, {}, 0, 0);
    t.resize(Dims{2}, sample<T>(4));
    EXPECT_EQ(t.data(), std::vector<T>(2, sample<T>(4)));

    // A pending size does not survive a clear.
    Tensor<T> pending = overNewBlock<T>({5}, 5);
    pending.clear();
    EXPECT_EQ(pending.storage->pendingSize, 0u);
    EXPECT_TRUE(pending.data().empty());
}

TYPED_TEST(OpsShapeTest, OtherTensorsOnTheBlockKeepTheirShapeAndSeeTheNewElements)
{
    using T = TypeParam;
    Tensor<T> a = sequence<T>({2, 3});
    Tensor<T> b(a);
    // a grows the shared block to 10 elements; b keeps its {2,3} shape and reads the same first
    // six.
    a.resize(Dims{10});
    expectShape(b, {2, 3}, 2, 6);
    EXPECT_EQ(ownElements(b), samples<T>(0, 6));
    a.assign(Dims{2, 3}, sample<T>(9));
    EXPECT_EQ(ownElements(b), std::vector<T>(6, sample<T>(9)));
    // After this the block holds 4 elements while b still spans 6.
    a.resize(Dims{4});
    EXPECT_THROW(b.begin(), std::runtime_error);  // b's last two elements are gone
}

TYPED_TEST(OpsShapeTest, ShapesBeyond32BitsAreRefusedBeforeAnythingChanges)
{
    using T = TypeParam;
    const T value = sample<T>(2);
    struct Change {
        const char* name;
        void (*apply)(Tensor<T>&, const Dims&, const T&);
    };
    const Change changes[] = {
        {"reserve", [](Tensor<T>& t, const Dims& d, const T&) { t.reserve(d); }},
        {"resize", [](Tensor<T>& t, const Dims& d, const T&) { t.resize(d); }},
        {"resize", [](Tensor<T>& t, const Dims& d, const T& v) { t.resize(d, v); }},
        {"assign", [](Tensor<T>& t, const Dims& d, const T& v) { t.assign(d, v); }},
    };
    for (const Change& change : changes) {
        // 65536 × 65536 and 2 × 2147483648 are both 2^32, one past the 32-bit range; with the
        // trailing 0 the full product is 0, yet refusal is still expected.
        for (const Dims& dims : {Dims{65536, 65536}, Dims{65536, 65536, 0}, Dims{2, 2147483648u}}) {
            SCOPED_TRACE(std::string(change.name) + " " + ::testing::PrintToString(dims));
            Tensor<T> t = sequence<T>({2, 3});
            // Each dim in the message is followed by a space, for example "(65536 65536 )".
            std::string expected = std::string("Tensor<T>::") + change.name
                                   + "(): element count of dims (";
            for (unsigned int d : dims)
                expected += std::to_string(d) + " ";
            expected += ") does not fit in 32 bits\n";
            expectThrowWithMessage<std::length_error>([&] { change.apply(t, dims, value); },
                                                      expected);
            // After the throw, shape and elements must be exactly as before the call.
            expectShape(t, {2, 3}, 2, 6);
            EXPECT_EQ(t.data(), samples<T>(0, 6));
        }
    }
}

// ---------------------------------------------------------------------------
// Fill

template <class T>
class OpsFillTest : public ::testing::Test {};
TYPED_TEST_SUITE(OpsFillTest, AllElementTypes);

TYPED_TEST(OpsFillTest, FillWritesExactlyTheTensorsOwnElements)
{
    using T = TypeParam;
    const T value = sample<T>(100);
    Tensor<T> whole = sequence<T>({2, 3});
    whole.fill(value);
    EXPECT_EQ(whole.data(), std::vector<T>(6, value));
    expectShape(whole, {2, 3}, 2, 6);

    Tensor<T> parent = sequence<T>({3, 2});
    // parent[1] of a {3,2} tensor covers flat elements 3 to 5, so only the second half takes the
    // value.
    parent[1].fill(value);
    std::vector<T> expected = samples<T>(0, 3);
    expected.resize(6, value);
    EXPECT_EQ(parent.data(), expected);

    // A stretch that starts and ends inside words of a bool block.
    Tensor<T> block = sequence<T>({100});
    // A view of 40 elements at offset 30 covers flat positions 30 to 69; every element outside
    // that range must keep its sample.
    viewOf(block, {40}, 30, 40).fill(value);
    expected = samples<T>(0, 100);
    std::fill(expected.begin() + 30, expected.begin() + 70, value);
    EXPECT_EQ(block.data(), expected);

    Tensor<T> none;
    none.fill(value);
    EXPECT_TRUE(none.data().empty());
    // A {3,0} shape has no elements, so the fill has nothing to write and must not throw.
    Tensor<T> zero = sequence<T>({3, 0});
    zero.fill(value);
    EXPECT_TRUE(zero.data().empty());
}

// A large fill (more than any small buffer or unrolled run of the fill
// holds, and an odd count) of a sub-tensor ends at the sub-tensor's end,
// neither before it nor past it (the sanitizer build checks the whole
// tensor's end against the element vector's).
TYPED_TEST(OpsFillTest, LargeFillEndsAtTheTensorsEnd)
{
    using T = TypeParam;
    constexpr unsigned int count = 16384 + 1000;
    const T value = sample<T>(100);
    Tensor<T> t = sequence<T>({count, 2});
    const std::vector<T> before = t.data();
    // t[0] of {count,2} covers flat elements 0 to count − 1, the first half; the second half must
    // stay as it was.
    t[0].fill(value);
    std::vector<T> expected = before;
    std::fill(expected.begin(), expected.begin() + count, value);
    EXPECT_EQ(t.data(), expected);

    Tensor<T> whole = sequence<T>({count});
    whole.fill(value);
    EXPECT_EQ(whole.data(), std::vector<T>(count, value));
}

TYPED_TEST(OpsFillTest, FillRefusesAViewWhoseElementsAreGone)
{
    using T = TypeParam;
    Tensor<T> parent = sequence<T>({3, 2});
    Tensor<T> view = parent[1];
    parent.resize(Dims{2});
    // The view starts at 3 and holds 3 elements, but the block now holds 2, which gives the
    // numbers (3 + 3) and (2) in the message.
    expectThrowWithMessage<std::runtime_error>(
        [&] { view.fill(sample<T>(9)); },
        "Tensor<T>::fill(): tensor elements (3 + 3) lie outside the storage block (2)\n");
    // The refused fill must leave the two remaining elements untouched.
    EXPECT_EQ(parent.data(), samples<T>(0, 2));
}

TEST(OpsFill, HalfKeepsTheSignOfZero)
{
    Tensor<half_float::half> t({2, 2}, half_float::half(1.0f));
    // Bits are compared, not values, because a value comparison would treat both zeros as equal.
    t.fill(half_float::half::fromBits(0x8000));
    for (half_float::half h : t.data())
        EXPECT_EQ(h.bits(), 0x8000);
}

// ---------------------------------------------------------------------------
// Swap

template <class T>
class OpsSwapTest : public ::testing::Test {};
TYPED_TEST_SUITE(OpsSwapTest, AllElementTypes);

TYPED_TEST(OpsSwapTest, SwapExchangesShapeFlagCacheAndElementsButNotBlocks)
{
    using T = TypeParam;
    Tensor<T> a = sequence<T>({2});
    Tensor<T> b(Dims{3}, samples<T>(7, 3));
    a.setValid();
    a.conversionCache[&typeid(int)] = std::make_shared<DataTensor<int>>(1u);
    // copyOfA shares a's block; viewOfA shares a's flag.
    const Tensor<T> copyOfA(a);
    const Tensor<T> viewOfA = a[0];
    const auto blockA = a.storage, blockB = b.storage;
    const auto flagsA = a.validFlags, flagsB = b.validFlags;

    // swap exchanges dims, elements, the validity state and the cache, while each tensor keeps its
    // own block and flag pointer, so elements move between the blocks.
    a.swap(b);
    expectShape(a, {3}, 1, 3);
    expectShape(b, {2}, 1, 2);
    EXPECT_EQ(ownElements(a), samples<T>(7, 3));
    EXPECT_EQ(ownElements(b), samples<T>(0, 2));
    EXPECT_FALSE(a.isValid());
    EXPECT_TRUE(b.isValid());
    // viewOfA shares a's flag object, so it sees the false state that a received from b.
    EXPECT_FALSE(viewOfA.isValid());
    EXPECT_TRUE(a.conversionCache.empty());
    EXPECT_EQ(b.conversionCache.size(), 1u);
    EXPECT_EQ(a.storage, blockA);
    EXPECT_EQ(b.storage, blockB);
    EXPECT_EQ(a.validFlags, flagsA);
    EXPECT_EQ(b.validFlags, flagsB);
    // A shallow copy made before keeps its shape and sees the new elements.
    expectShape(copyOfA, {2}, 1, 2);
    // copyOfA keeps shape {2}, so it reads the first two of the three elements now in block A:
    // samples 7 and 8.
    EXPECT_EQ(ownElements(copyOfA), samples<T>(7, 2));

    // Swapping with itself must leave shape, elements and flag unchanged.
    b.swap(b);
    expectShape(b, {2}, 1, 2);
    EXPECT_EQ(ownElements(b), samples<T>(0, 2));
    EXPECT_TRUE(b.isValid());
}

// ---------------------------------------------------------------------------
// Assignment from a tensor of the same element type

template <class T>
class OpsAssignTest : public ::testing::Test {};
TYPED_TEST_SUITE(OpsAssignTest, AllElementTypes);

TYPED_TEST(OpsAssignTest, AssignmentCopiesElementsFromTheFirstAndKeepsTheShape)
{
    using T = TypeParam;
    Tensor<T> target(Dims{3}, samples<T>(0, 3));
    const Tensor<T> source(Dims{2}, samples<T>(5, 2));
    // The target holds 3 elements and the source 2: the first two are overwritten, the third keeps
    // sample 2, and the target itself is returned.
    Tensor<T>& result = (target = source);
    EXPECT_EQ(&result, &target);
    expectShape(target, {3}, 1, 3);
    EXPECT_EQ(ownElements(target), (std::vector<T>{sample<T>(5), sample<T>(6), sample<T>(2)}));
    EXPECT_NE(target.storage, source.storage);

    // Shapes are not compared: flat order is what counts.
    Tensor<T> wide = sequence<T>({2, 3});
    // A {3,2} source into a {2,3} target has the same count: elements are copied in flat order and
    // the target keeps its dims.
    wide = Tensor<T>(Dims{3, 2}, samples<T>(10, 6));
    expectShape(wide, {2, 3}, 2, 6);
    EXPECT_EQ(ownElements(wide), samples<T>(10, 6));

    // Into a view: only its own elements change, also inside bool words.
    Tensor<T> block = sequence<T>({100});
    // The view covers flat positions 33 to 72; everything around it must keep its sample.
    Tensor<T> view = viewOf(block, {40}, 33, 40);
    view = Tensor<T>(Dims{40}, samples<T>(201, 40));
    std::vector<T> expected = samples<T>(0, 100);
    std::copy_n(samples<T>(201, 40).begin(), 40, expected.begin() + 33);
    EXPECT_EQ(block.data(), expected);
}

TYPED_TEST(OpsAssignTest, OverlappingRangesOfOneBlockActAsIfCopiedThroughATemporary)
{
    using T = TypeParam;
    // Source after the target, then before it: each must receive the source's
    // values from before the assignment.
    Tensor<T> down = sequence<T>({6});
    // Target 0 to 3 receives source 1 to 4, giving 1, 2, 3, 4, with positions 4 and 5 unchanged.
    viewOf(down, {4}, 0, 4) = viewOf(down, {4}, 1, 4);
    EXPECT_EQ(down.data(), (std::vector<T>{sample<T>(1), sample<T>(2), sample<T>(3), sample<T>(4),
                                           sample<T>(4), sample<T>(5)}));
    Tensor<T> up = sequence<T>({6});
    // Target 1 to 4 must receive the old 0 to 3, giving 0, 0, 1, 2, 3, 5; an element-by-element
    // forward copy would read values it had already overwritten and repeat sample 0.
    viewOf(up, {4}, 1, 4) = viewOf(up, {4}, 0, 4);
    EXPECT_EQ(up.data(), (std::vector<T>{sample<T>(0), sample<T>(0), sample<T>(1), sample<T>(2),
                                         sample<T>(3), sample<T>(5)}));
    // Long overlapping runs in a bool block cross several words.
    Tensor<T> longUp = sequence<T>({200});
    // Source 3 to 152 and target 45 to 194 overlap in 108 positions.
    viewOf(longUp, {150}, 45, 150) = viewOf(longUp, {150}, 3, 150);
    std::vector<T> expected = samples<T>(0, 200);
    std::copy_n(samples<T>(3, 150).begin(), 150, expected.begin() + 45);
    EXPECT_EQ(longUp.data(), expected);
}

TYPED_TEST(OpsAssignTest, AssignmentToItselfOrAShallowCopyCopiesNothing)
{
    using T = TypeParam;
    Tensor<T> t = sequence<T>({4});
    const Tensor<T> copy(t);
    t = copy;
    t = t;
    EXPECT_EQ(ownElements(t), samples<T>(0, 4));
    // Not even the range is checked: nothing is read (the sanitizer run would
    // report it) or written.
    Tensor<T> beyond = viewOf(t, {3}, 2, 3);
    const Snapshot<T> before(beyond);
    EXPECT_NO_THROW(beyond = Tensor<T>(beyond));
    expectUnchanged(beyond, before);
}

TYPED_TEST(OpsAssignTest, ALargerSourceIsRefusedBeforeAnythingIsWritten)
{
    using T = TypeParam;
    Tensor<T> target = sequence<T>({2});
    // Three elements into two is refused, and the target keeps its samples.
    expectThrowWithMessage<std::runtime_error>(
        [&] { target = Tensor<T>(Dims{3}, samples<T>(20, 3)); },
        "Tensor<T>::operator=(): source holds 3 elements, more than the 2 of this tensor\n");
    EXPECT_EQ(target.data(), samples<T>(0, 2));

    // A view whose elements are gone is refused as target and as source.
    Tensor<T> parent = sequence<T>({4});
    Tensor<T> view = viewOf(parent, {2}, 2, 2);
    // The view spans positions 2 and 3, but the block now holds 3 elements: (2 + 2) against (3).
    parent.resize(Dims{3});
    expectThrowWithMessage<std::runtime_error>(
        [&] { view = Tensor<T>(Dims{2}, samples<T>(20, 2)); },
        "Tensor<T>::operator=(): tensor elements (2 + 2) lie outside the storage block (3)\n");
    Tensor<T> other = sequence<T>({2});
    // The same view is refused as a source, and the target stays unchanged.
    expectThrowWithMessage<std::runtime_error>(
        [&] { other = view; },
        "Tensor<T>::operator=(): tensor elements (2 + 2) lie outside the storage block (3)\n");
    EXPECT_EQ(other.data(), samples<T>(0, 2));
    EXPECT_EQ(parent.data(), samples<T>(0, 3));
}

// ---------------------------------------------------------------------------
// Equality and cloning

template <class T>
class OpsEqualityTest : public ::testing::Test {};
TYPED_TEST_SUITE(OpsEqualityTest, AllElementTypes);

TYPED_TEST(OpsEqualityTest, TensorsAreEqualWhenDimsAndElementsAre)
{
    using T = TypeParam;
    const struct {
        Dims a, b;
    } differentDims[] = {{{2, 3}, {3, 2}}, {{6}, {2, 3}}, {{2, 3}, {2, 3, 1}}, {{}, {0}}};
    for (const auto& c : differentDims) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " vs " + ::testing::PrintToString(c.b));
        const Tensor<T> a = sequence<T>(c.a), b = sequence<T>(c.b);
        EXPECT_FALSE(a == b);
        EXPECT_TRUE(a != b);
    }

    const Tensor<T> a = sequence<T>({2, 3});
    Tensor<T> b = sequence<T>({2, 3});
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    for (unsigned int k : {0u, 5u}) {
        Tensor<T> c = sequence<T>({2, 3});
        // The first and the last position each get the next sample, so a difference at either end
        // must be found.
        c.data()[k] = sample<T>(k + 1);
        EXPECT_FALSE(a == c);
        EXPECT_TRUE(c != a);
    }
    EXPECT_TRUE(a == Tensor<T>(a));

    // Without dims nothing is compared, whatever the blocks hold.
    EXPECT_TRUE(Tensor<T>() == viewOf(b, {}, 0, 0));

    // A view equals a tensor holding its own elements; bool views at
    // different bit offsets of two blocks compare their own bits.
    const Tensor<T> parent = sequence<T>({3, 2});
    EXPECT_TRUE(parent[1] == Tensor<T>(Dims{3}, samples<T>(3, 3)));
    EXPECT_FALSE(parent[1] != Tensor<T>(Dims{3}, samples<T>(3, 3)));
    // parent[1] has dims {3} and parent has {3,2}, so they differ before any element is compared.
    EXPECT_FALSE(parent[1] == parent);
    Tensor<T> left = sequence<T>({100}), right(Dims{100}, samples<T>(37, 100));
    // right starts at sample 37, so its position 3 holds sample 40, matching left's position 40
    // through all 50 elements.
    EXPECT_TRUE(viewOf(left, {50}, 40, 50) == viewOf(right, {50}, 3, 50));
    // Starting at 41 shifts every element by one, so the views differ.
    EXPECT_FALSE(viewOf(left, {50}, 41, 50) == viewOf(right, {50}, 3, 50));
}

TYPED_TEST(OpsEqualityTest, ComparisonReadsOnlyElementsThatExist)
{
    using T = TypeParam;
    Tensor<T> parent = sequence<T>({4});
    Tensor<T> view = viewOf(parent, {2}, 2, 2);
    parent.resize(Dims{3});
    const Tensor<T> other = sequence<T>({2});
    expectThrowWithMessage<std::runtime_error>(
        [&] { (void)(view == other); },
        "Tensor<T>::operator==(): tensor elements (2 + 2) lie outside the storage block (3)\n");
    expectThrowWithMessage<std::runtime_error>(
        [&] { (void)(other != view); },
        "Tensor<T>::operator==(): tensor elements (2 + 2) lie outside the storage block (3)\n");
    // The same place in the same block is equal without reading anything.
    EXPECT_TRUE(view == Tensor<T>(view));
    // Dims that claim more elements than a hand-made view has never match.
    const Tensor<T> block = sequence<T>({4});
    EXPECT_FALSE(viewOf(block, {2, 2}, 0, 3) == viewOf(block, {2, 2}, 1, 4));
}

TYPED_TEST(OpsEqualityTest, CloneCopiesTheOwnElementsIntoABlockOfItsOwnAndSharesTheFlag)
{
    using T = TypeParam;
    Tensor<T> source = sequence<T>({2, 3});
    const Tensor<T> view = source[1];
    // view is parent row [1] of {2,3}, flat elements 2 and 3.
    Tensor<T> clone = view.clone();
    expectShape(clone, {2}, 1, 2);
    EXPECT_EQ(clone.storageOffset, 0u);
    EXPECT_NE(clone.storage, source.storage);
    EXPECT_EQ(clone.storage->pendingSize, 0u);
    EXPECT_EQ(clone.data(), samples<T>(2, 2));  // exactly the view's elements
    // The clone shares the source's flag pointer, which is why setValid on the clone shows on the
    // source below.
    EXPECT_EQ(clone.validFlags, source.validFlags);
    EXPECT_TRUE(clone.conversionCache.empty());
    EXPECT_TRUE(clone == view);

    clone.data()[0] = sample<T>(40);
    EXPECT_EQ(source.data(), samples<T>(0, 6));
    // Writing source element 3 must not reach the clone, whose element 1 still holds sample 3.
    source.data()[3] = sample<T>(41);
    EXPECT_TRUE(clone.data()[1] == sample<T>(3));
    clone.setValid();
    EXPECT_TRUE(source.isValid());

    const Tensor<T> none;
    const Tensor<T> noneClone = none.clone();
    EXPECT_EQ(noneClone.nbDims(), 0u);
    EXPECT_TRUE(noneClone.data().empty());
    EXPECT_TRUE(noneClone == none);

    // A pending block is applied first.
    const Tensor<T> pending = overNewBlock<T>({3}, 3);
    // The clone must show the pending block's three elements, each a default T.
    EXPECT_EQ(pending.clone().data(), std::vector<T>(3, T()));
}

TYPED_TEST(OpsEqualityTest, CloneRefusesAViewWhoseElementsAreGone)
{
    using T = TypeParam;
    Tensor<T> parent = sequence<T>({2, 3});
    const Tensor<T> view = parent[2];
    parent.clear();
    // parent[2] covers flat elements 4 and 5, and after the clear the block holds none: (4 + 2)
    // against (0).
    expectThrowWithMessage<std::runtime_error>(
        [&] { view.clone(); },
        "Tensor<T>::clone(): tensor elements (4 + 2) lie outside the storage block (0)\n");
}

// Element equality where it is not the value of a plain number.
TEST(OpsEquality, FloatingElementsCompareAsIeeeNumbers)
{
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    const Tensor<float> f({2}, nanF);
    // f equals itself and a shallow copy because the same place in the same block is not read, yet
    // it differs from its clone, whose NaN elements compare unequal.
    EXPECT_TRUE(f == f);
    EXPECT_TRUE(f == Tensor<float>(f));
    EXPECT_FALSE(f == f.clone());
    // Positive and negative zero compare equal, as IEEE numbers.
    EXPECT_TRUE(Tensor<float>({2}, 0.0f) == Tensor<float>({2}, -0.0f));

    const Tensor<double> d({1}, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(d == d.clone());
    EXPECT_TRUE(d != d.clone());

    using half_float::half;
    const Tensor<half> h({2}, half::fromBits(0x7E00));
    EXPECT_TRUE(h == Tensor<half>(h));
    EXPECT_FALSE(h == h.clone());
    // The two zero patterns, of either sign, compare equal like the float zeros above.
    EXPECT_TRUE(Tensor<half>({2}, half::fromBits(0x0000)) == Tensor<half>({2}, half::fromBits(0x8000)));

    using Tarn::ComplexDouble;
    // A NaN imaginary part makes the value unequal to itself once elements are really read.
    const Tensor<ComplexDouble> c({1}, ComplexDouble(1.0, std::nan("")));
    EXPECT_TRUE(c == c);
    EXPECT_TRUE(c == Tensor<ComplexDouble>(c));
    EXPECT_FALSE(c == c.clone());
    // Each part is compared as its own number, so zero and negative zero match in both parts.
    EXPECT_TRUE(Tensor<ComplexDouble>({1}, ComplexDouble(0.0, -0.0))
                == Tensor<ComplexDouble>({1}, ComplexDouble(-0.0, 0.0)));
}

TEST(OpsEquality, CompoundElementsCompareMemberByMember)
{
    using Tarn::UIntVector;
    // Vectors of different length are unequal even though the extra entry is 0.
    EXPECT_FALSE(Tensor<UIntVector>({1}, UIntVector{1, 2}) == Tensor<UIntVector>({1}, UIntVector{1, 2, 0}));
    EXPECT_TRUE(Tensor<UIntVector>({2}, UIntVector{1, 2}) == Tensor<UIntVector>({2}, UIntVector{1, 2}));

    // The padding bytes of a pair take no part.
    using Tarn::ULongLongCharPair;
    Tensor<ULongLongCharPair> a({1}, ULongLongCharPair()), b({1}, ULongLongCharPair());
    // The two elements get different fill bytes; once both members are set equally, only the
    // padding differs, and equality must ignore it.
    std::memset(static_cast<void*>(a.data().data()), 0xAB, sizeof(ULongLongCharPair));
    std::memset(static_cast<void*>(b.data().data()), 0x00, sizeof(ULongLongCharPair));
    for (Tensor<ULongLongCharPair>* t : {&a, &b}) {
        t->data()[0].first = 5;
        t->data()[0].second = 'x';
    }
    EXPECT_TRUE(a == b);
    b.data()[0].second = 'y';
    EXPECT_FALSE(a == b);
    // A change in either member of a pair makes the tensors unequal.
    EXPECT_FALSE(Tensor<Tarn::ULongLongIntPair>({1}, {1, 2}) == Tensor<Tarn::ULongLongIntPair>({1}, {1, 3}));
    EXPECT_FALSE(Tensor<Tarn::UCharPair>({1}, {1, 2}) == Tensor<Tarn::UCharPair>({1}, {2, 2}));
}

}  // namespace
