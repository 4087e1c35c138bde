// Growth by values: push_back of one value, push_back of a vector and append
// of a vector, for every element type.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_growth_support.h"

using Tarn::Tensor;
using namespace TarnTest;
using namespace GrowthTest;

namespace {

// An empty typed fixture, so every TYPED_TEST below runs once for each type in AllElementTypes.
template <class T>
class GrowthValues : public ::testing::Test {};
TYPED_TEST_SUITE(GrowthValues, AllElementTypes);

// ---------------------------------------------------------------------------
// push_back of one value

TYPED_TEST(GrowthValues, PushBackOfOneValueGivesAShapeOrGrowsTheOnlyDim)
{
    using T = TypeParam;
    struct Case {
        Dims dims;
        Dims result;
    };
    // Each case gives the starting dims and the dims after one push. Dims that are empty or all
    // zero hold no elements and become {1}. A single dim grows by one, for example {5} becomes
    // {6}.
    const Case cases[] = {
        {{}, {1}}, {{0}, {1}}, {{0, 0}, {1}}, {{0, 0, 0}, {1}}, {{5}, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.dims));
        Tensor<T> t = sequence<T, irregularBools>(c.dims);
        // old counts the elements before the push, so the expected block is the values 0..old-1
        // followed by 50. For {0, 0} old is 0, and the block is just {50}.
        const int old = static_cast<int>(t.size());
        t.push_back(sample<T, irregularBools>(50));
        expectGrown(t, c.result, join({run(0, old), {50}}));
    }
}

TYPED_TEST(GrowthValues, PushBackOfOneValueNeedsOneDim)
{
    using T = TypeParam;
    const std::string text =
        "Tensor<T>::push_back(): tensor must be 1D to push back a single value, but tensor "
        "dimension is ";
    struct Case {
        Dims dims;
        std::string dimsText;
    };
    // These shapes have more than one dim and are refused even when they hold no elements, as {3,
    // 0} does. All-zero shapes such as {0, 0} are accepted in the test above. The message lists
    // each dim followed by a space.
    const Case cases[] = {{{3, 0}, "3 0 "}, {{0, 3}, "0 3 "}, {{2, 3}, "2 3 "}, {{1, 1, 1}, "1 1 1 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dimsText);
        Tensor<T> t = sequence<T, irregularBools>(c.dims);
        expectRefused<std::runtime_error>(t, [&] { t.push_back(sample<T, irregularBools>(50)); },
                                          text + c.dimsText + "\n");
    }
}

TYPED_TEST(GrowthValues, PushBackOfOneValueAppliesAPendingSizeFirst)
{
    using T = TypeParam;
    // The new block has dims {} and a pending size of 3. The push first fills the block with three
    // default values, then adds the pushed one. The tensor's dims cover only the new element.
    Tensor<T> t = overNewBlock<T>({}, 3);
    t.push_back(sample<T, irregularBools>(7));
    EXPECT_EQ(t.dims(), Dims{1});
    EXPECT_EQ(t.storage->pendingSize, 0u);
    EXPECT_EQ(t.data(), (std::vector<T>{T(), T(), T(), sample<T, irregularBools>(7)}));
}

// The value may be an element of the block itself, also one that applying a
// pending size or moving the vector to a larger buffer would move or drop.
TYPED_TEST(GrowthValues, PushBackOfAnElementOfTheSameBlock)
{
    using T = TypeParam;
    Tensor<T> moved = sequence<T, irregularBools>({3});
    // The argument refers into the vector that the push may reallocate, yet the block must end
    // with the value read before growth.
    moved.push_back(moved.data()[1]);
    expectGrown(moved, {4}, {0, 1, 2, 1});

    Tensor<T> grown = sequence<T, irregularBools>({3});
    // A pending size of 100 grows the three-element vector to 100 before the push. The pushed
    // reference to element 2 would then point into moved storage, so index 100 must still hold
    // value 2.
    grown.storage->pendingSize = 100;
    grown.push_back(grown.storage->elements[2]);
    EXPECT_EQ(grown.data().size(), 101u);
    EXPECT_TRUE((grown.data()[100] == sample<T, irregularBools>(2)));

    Tensor<T> dropped = sequence<T, irregularBools>({3});
    // A pending size of 2 drops element 2, which is the pushed element itself. The block still
    // ends as values 0, 1, 2, while the dims count the three old elements plus one.
    dropped.storage->pendingSize = 2;
    dropped.push_back(dropped.storage->elements[2]);
    EXPECT_EQ(dropped.dims(), Dims{4});
    EXPECT_EQ(dropped.data(), (samples<T, irregularBools>(0, 3)));
}

// Growth adds at the end of the block's element vector: a view that ends
// there takes the value, any other view takes the elements after it.
TYPED_TEST(GrowthValues, PushBackOfOneValueOnViewsAndShallowCopies)
{
    using T = TypeParam;
    Tensor<T> parent = sequence<T, irregularBools>({3, 2});
    // With dims {3, 2}, parent[0] is the first three values 0, 1, 2. It does not end at the
    // block's end, so its new slot takes value 3, and 50 lands after value 5.
    Tensor<T> front = parent[0];
    front.push_back(sample<T, irregularBools>(50));
    EXPECT_EQ(front.dims(), Dims{4});
    EXPECT_EQ(ownElements(front), (samples<T, irregularBools>(0, 4)));
    // The parent's dims do not change, but its block now holds the extra value.
    expectGrown(parent, {3, 2}, join({run(0, 6), {50}}));

    Tensor<T> other = sequence<T, irregularBools>({3, 2});
    Tensor<T> back = other[1];
    back.push_back(sample<T, irregularBools>(60));
    // other[1] starts at offset 3 and ends at the block's end, so it takes the pushed value 60
    // directly.
    EXPECT_EQ(back.storageOffset, 3u);
    EXPECT_EQ(ownElements(back), (samplesAt<T, irregularBools>({3, 4, 5, 60})));

    Tensor<T> a = sequence<T, irregularBools>({3});
    // b shares a's block. Each push adds at the block's end, so b's fourth element is a's 50 and
    // not its own 60.
    Tensor<T> b(a);
    a.push_back(sample<T, irregularBools>(50));
    b.push_back(sample<T, irregularBools>(60));
    EXPECT_EQ(a.dims(), Dims{4});
    EXPECT_EQ(b.dims(), Dims{4});
    EXPECT_EQ(ownElements(a), (samplesAt<T, irregularBools>({0, 1, 2, 50})));
    EXPECT_EQ(ownElements(b), (samplesAt<T, irregularBools>({0, 1, 2, 50})));
    EXPECT_EQ(a.data(), (samplesAt<T, irregularBools>({0, 1, 2, 50, 60})));
}

// Tensor<bool> stores its values in a std::vector<bool>, so each push writes a single bit.
TEST(GrowthValue, BoolsArePushedAsBits)
{
    Tensor<bool> bits;
    bits.push_back(true);
    bits.push_back(false);
    bits.push_back(true);
    EXPECT_EQ(bits.data(), (std::vector<bool>{true, false, true}));
}

TEST(GrowthValue, VectorElementsArePushedAsCopies)
{
    Tensor<Tarn::UIntVector> t;
    Tarn::UIntVector element{1, 2, 3};
    t.push_back(element);
    // Changing the source after the push must not reach the stored copy.
    element.push_back(4);
    element[0] = 9;
    EXPECT_EQ(t.data(), (std::vector<Tarn::UIntVector>{{1, 2, 3}}));
}

// ---------------------------------------------------------------------------
// push_back of a vector

// For each case, grows a tensor of its dims holding value(0), value(1), ...
// by count values value(100), value(101), ... and expects the result dims
// and those values after the old ones.
struct VectorCase {
    // The dims of the starting tensor.
    Dims dims;
    // The number of values pushed, starting at value(100).
    int count;
    // The expected dims after growth.
    Dims result;
};

template <class T, class Grow>
void expectVectorGrowth(const std::vector<VectorCase>& cases, Grow grow)
{
    // For the case {2, 3} with count 2, old is 6, and the expected block is 0..5 followed by 100,
    // 101.
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.dims) + " + " + std::to_string(c.count));
        Tensor<T> t = sequence<T, irregularBools>(c.dims);
        const int old = static_cast<int>(t.size());
        // Grow receives the tensor and the values. This lets one loop check both push_back and
        // append.
        grow(t, samples<T, irregularBools>(100, c.count));
        expectGrown(t, c.result, join({run(0, old), run(100, c.count)}));
    }
}

TYPED_TEST(GrowthValues, PushBackOfAVectorAddsOneSliceAlongTheSecondDim)
{
    using T = TypeParam;
    // A second-dim slice holds as many values as the first dim. {2, 3} plus 2 values becomes {2,
    // 4}. An empty tensor takes {count, 1}, and count 0 on {} gives {0, 1}.
    expectVectorGrowth<T>({{{}, 3, {3, 1}},
                           {{0, 0, 0}, 4, {4, 1}},
                           {{2, 3}, 2, {2, 4}},
                           {{0, 5}, 0, {0, 6}},
                           {{3, 0}, 3, {3, 1}},
                           {{}, 0, {0, 1}},
                           {{0, 1}, 0, {0, 2}}},
                          [](Tensor<T>& t, const std::vector<T>& v) { t.push_back(v); });
    Tensor<T> t = sequence<T, irregularBools>({2, 3});
    t.push_back(samples<T, irregularBools>(100, 2));
    // t[3] indexes the new, fourth slice along the second dim, which holds exactly the pushed
    // values.
    EXPECT_EQ(ownElements(t[3]), (samples<T, irregularBools>(100, 2)));
}

TYPED_TEST(GrowthValues, PushBackOfAVectorNeedsTwoDimsAndAMatchingFirstDim)
{
    using T = TypeParam;
    const std::string rank =
        "Tensor<T>::push_back(): tensor must be 2D to push back a vector, but tensor dimension is ";
    const std::string first =
        "Tensor<T>::push_back(): tensor first dimension must match the vector size (";
    struct Case {
        Dims dims;
        int count;
        std::string message;
    };
    // {6} with 6 values is refused for its rank even though the count matches its only dim.
    const Case cases[] = {
        {{2, 3}, 3, first + "3), but is 2 (2 3 )\n"},
        {{2, 3}, 0, first + "0), but is 2 (2 3 )\n"},
        {{0, 1}, 3, first + "3), but is 0 (0 1 )\n"},
        {{6}, 6, rank + "6 \n"},
        {{2, 3, 4}, 2, rank + "2 3 4 \n"},
        {{2, 1, 1}, 2, rank + "2 1 1 \n"},  // the rank is checked first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Tensor<T> t = sequence<T, irregularBools>(c.dims);
        const std::vector<T> pushed = samples<T, irregularBools>(100, c.count);
        expectRefused<std::runtime_error>(t, [&] { t.push_back(pushed); }, c.message);
    }
}

TYPED_TEST(GrowthValues, PushBackOfAnEmptyVectorFixesTheFirstDimAtZero)
{
    using T = TypeParam;
    Tensor<T> t;
    t.push_back(std::vector<T>());
    // Pushing an empty vector sets the first dim to 0, not to an unset state. A later push of 3
    // values is then checked against that 0 and refused.
    expectGrown(t, {0, 1}, {});
    expectRefused<std::runtime_error>(
        t, [&] { t.push_back(samples<T, irregularBools>(100, 3)); },
        "Tensor<T>::push_back(): tensor first dimension must match the vector size (3), but is 0 "
        "(0 1 )\n");
}

TYPED_TEST(GrowthValues, PushBackOfAVectorOnViewsShallowCopiesAndPendingBlocks)
{
    using T = TypeParam;
    Tensor<T> parent = sequence<T, irregularBools>({2, 2, 2});
    // parent[0] of {2, 2, 2} covers values 0..3 as a {2, 2} view. Growing it by a slice of 2 takes
    // the following values 4 and 5, while 100 and 101 go to the block's end.
    Tensor<T> front = parent[0];
    front.push_back(samples<T, irregularBools>(100, 2));
    EXPECT_EQ(front.dims(), (Dims{2, 3}));
    EXPECT_EQ(front.size(), 6u);
    EXPECT_EQ(ownElements(front), (samples<T, irregularBools>(0, 6)));
    expectGrown(parent, {2, 2, 2}, join({run(0, 8), run(100, 2)}));

    Tensor<T> other = sequence<T, irregularBools>({2, 2, 2});
    // other[1] starts at value 4 and ends at the block's end, so its new slice back[2] is exactly
    // 100 and 101.
    Tensor<T> back = other[1];
    back.push_back(samples<T, irregularBools>(100, 2));
    EXPECT_EQ(ownElements(back), (samplesAt<T, irregularBools>(join({run(4, 4), run(100, 2)}))));
    EXPECT_EQ(ownElements(back[2]), (samples<T, irregularBools>(100, 2)));

    Tensor<T> owner = sequence<T, irregularBools>({2, 3});
    const Tensor<T> copy(owner);
    owner.push_back(samples<T, irregularBools>(100, 2));
    // The copy shares the block. Its dims and size stay at the old 6, while data() shows all 8
    // values.
    EXPECT_EQ(copy.dims(), (Dims{2, 3}));
    EXPECT_EQ(copy.size(), 6u);
    EXPECT_EQ(ownElements(copy), (samples<T, irregularBools>(0, 6)));
    EXPECT_EQ(copy.data(), (samplesAt<T, irregularBools>(join({run(0, 6), run(100, 2)}))));

    Tensor<T> pending = overNewBlock<T>({}, 3);
    // The pending size of 3 becomes three default values before the two pushed ones. The view then
    // covers only the new {2, 1} slice.
    pending.push_back(samples<T, irregularBools>(100, 2));
    EXPECT_EQ(pending.dims(), (Dims{2, 1}));
    EXPECT_EQ(pending.data(), (std::vector<T>{T(), T(), T(), sample<T, irregularBools>(100),
                                              sample<T, irregularBools>(101)}));
}

// The pushed vector may be the block's own element vector.
TYPED_TEST(GrowthValues, PushBackOfTheBlocksOwnVector)
{
    using T = TypeParam;
    Tensor<T> t = sequence<T, irregularBools>({2, 1});
    // The argument is the block's own vector. The expected {0, 1, 0, 1} shows that the two old
    // values are read, not values added during the copy.
    t.push_back(t.data());
    expectGrown(t, {2, 2}, {0, 1, 0, 1});
}

TEST(GrowthVector, BitsAndInnerVectorsArePushedInOrderAsCopies)
{
    Tensor<bool> bits;
    bits.push_back(std::vector<bool>{true, false, true});
    EXPECT_EQ(bits.dims(), (Dims{3, 1}));
    EXPECT_EQ(bits.data(), (std::vector<bool>{true, false, true}));

    Tensor<Tarn::UIntVector> t;
    // The pushed values include an empty inner vector. Each is stored as a copy, so later edits to
    // pushed must not appear.
    std::vector<Tarn::UIntVector> pushed{{}, {1, 2}, {3, 4, 5, 6, 7}};
    t.push_back(pushed);
    pushed[1].push_back(9);
    pushed[2].clear();
    EXPECT_EQ(t.dims(), (Dims{3, 1}));
    EXPECT_EQ(t.data(), (std::vector<Tarn::UIntVector>{{}, {1, 2}, {3, 4, 5, 6, 7}}));
}

// ---------------------------------------------------------------------------
// append of a vector

TYPED_TEST(GrowthValues, AppendOfAVectorLengthensTheOnlyDim)
{
    using T = TypeParam;
    // Append lengthens a single dim: {4} plus 3 becomes {7}. An empty or all-zero tensor takes
    // {count}, and {} plus 0 becomes {0}.
    expectVectorGrowth<T>({{{}, 3, {3}},
                           {{0}, 2, {2}},
                           {{0, 0}, 2, {2}},
                           {{0, 0, 0}, 2, {2}},
                           {{}, 0, {0}},
                           {{4}, 3, {7}},
                           {{4}, 0, {4}}},
                          [](Tensor<T>& t, const std::vector<T>& v) { t.append(v); });
}

TYPED_TEST(GrowthValues, AppendOfAVectorNeedsOneDim)
{
    using T = TypeParam;
    const std::string text =
        "Tensor<T>::append(): tensor must be 1D to append a vector, but tensor dimension is ";
    struct Case {
        Dims dims;
        std::string dimsText;
    };
    // Each multi-dim shape is refused for 2 values and for 0 values, so even an append that adds
    // nothing checks the rank.
    const Case cases[] = {{{2, 3}, "2 3 "}, {{0, 3}, "0 3 "}, {{3, 0}, "3 0 "}};
    for (const Case& c : cases) {
        for (int count : {2, 0}) {
            SCOPED_TRACE(c.dimsText + "+ " + std::to_string(count));
            Tensor<T> t = sequence<T, irregularBools>(c.dims);
            const std::vector<T> appended = samples<T, irregularBools>(100, count);
            expectRefused<std::runtime_error>(t, [&] { t.append(appended); },
                                              text + c.dimsText + "\n");
        }
    }
}

TYPED_TEST(GrowthValues, AppendOfAVectorOnViewsShallowCopiesAndPendingBlocks)
{
    using T = TypeParam;
    Tensor<T> parent = sequence<T, irregularBools>({3, 2});
    // parent[1] ends at the block's end, so it takes 100 and 101 and becomes {5}. The parent keeps
    // {3, 2}.
    Tensor<T> back = parent[1];
    back.append(samples<T, irregularBools>(100, 2));
    EXPECT_EQ(back.dims(), Dims{5});
    EXPECT_EQ(ownElements(back), (samplesAt<T, irregularBools>({3, 4, 5, 100, 101})));
    expectGrown(parent, {3, 2}, join({run(0, 6), run(100, 2)}));

    Tensor<T> other = sequence<T, irregularBools>({3, 2});
    // other[0] covers values 0..2. After appending two, it spans values 0..4, while 100 and 101
    // land at the block's end.
    Tensor<T> front = other[0];
    front.append(samples<T, irregularBools>(100, 2));
    EXPECT_EQ(ownElements(front), (samples<T, irregularBools>(0, 5)));
    EXPECT_EQ(other.data(), (samplesAt<T, irregularBools>(join({run(0, 6), run(100, 2)}))));

    Tensor<T> a = sequence<T, irregularBools>({3});
    Tensor<T> b(a);
    a.append(samples<T, irregularBools>(50, 1));
    b.append(samples<T, irregularBools>(60, 1));
    EXPECT_EQ(ownElements(a), (samplesAt<T, irregularBools>({0, 1, 2, 50})));
    EXPECT_EQ(ownElements(b), (samplesAt<T, irregularBools>({0, 1, 2, 50})));
    EXPECT_EQ(a.data(), (samplesAt<T, irregularBools>({0, 1, 2, 50, 60})));

    // The pending size of 2 becomes two default values before the appended one.
    Tensor<T> pending = overNewBlock<T>({}, 2);
    pending.append(samples<T, irregularBools>(100, 1));
    EXPECT_EQ(pending.dims(), Dims{1});
    EXPECT_EQ(pending.data(), (std::vector<T>{T(), T(), sample<T, irregularBools>(100)}));

    Tensor<T> materialized = overNewBlock<T>({}, 2);
    // Appending nothing still applies the pending size. The block materialises two default values,
    // and the dims become {0}.
    materialized.append(std::vector<T>());
    EXPECT_EQ(materialized.dims(), Dims{0});
    EXPECT_EQ(materialized.storage->pendingSize, 0u);
    EXPECT_EQ(materialized.storage->elements.size(), 2u);
}

// The appended vector may be the block's own element vector.
TYPED_TEST(GrowthValues, AppendOfTheBlocksOwnVector)
{
    using T = TypeParam;
    Tensor<T> t = sequence<T, irregularBools>({3});
    // Appending the block's own vector doubles {0, 1, 2} to six values, reading only the three old
    // ones.
    t.append(t.data());
    expectGrown(t, {6}, {0, 1, 2, 0, 1, 2});
}

TEST(GrowthVector, BitsAndInnerVectorsAreAppendedInOrderAsCopies)
{
    // The tensor starts with five false bits. Comparing from begin() + 5 checks only the ten
    // appended bits, in order.
    Tensor<bool> bits({5}, false);
    const std::vector<bool> appended{true, true, false, true, false, false, true, false, true, true};
    bits.append(appended);
    EXPECT_EQ(bits.dims(), Dims{15});
    EXPECT_EQ(std::vector<bool>(bits.begin() + 5, bits.end()), appended);

    Tensor<Tarn::UIntVector> t;
    // Appended inner vectors are copies, so clearing or editing inner afterwards must leave the
    // tensor's values as they were.
    std::vector<Tarn::UIntVector> inner{{1}, {2, 3}};
    t.append(inner);
    inner[0].clear();
    inner[1][0] = 9;
    EXPECT_EQ(t.data(), (std::vector<Tarn::UIntVector>{{1}, {2, 3}}));
}

}  // namespace
