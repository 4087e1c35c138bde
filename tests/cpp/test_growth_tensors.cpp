// Growth by tensors: push_back of a tensor and append of a tensor along a
// dimension, for every element type, with views, shared blocks and the
// tensor itself as the argument.

#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_growth_support.h"

using Tarn::Tensor;
using namespace TarnTest;
using namespace GrowthTest;

namespace {

template <class T>
class GrowthTensors : public ::testing::Test {};
TYPED_TEST_SUITE(GrowthTensors, AllElementTypes);

// ---------------------------------------------------------------------------
// push_back of a tensor

TYPED_TEST(GrowthTensors, PushBackOfATensorAddsOneSliceAlongTheLastDim)
{
    using T = TypeParam;
    struct Case {
        Dims dims;
        Dims pushed;
        Dims result;
    };
    const Case cases[] = {
        {{}, {2, 3}, {2, 3, 1}},      {{0, 0}, {4}, {4, 1}},   {{2, 0, 4}, {2, 0}, {2, 0, 5}},
        {{2, 3}, {2}, {2, 4}},        {{0, 0}, {0, 0}, {0, 0, 1}},
        {{2, 3, 2}, {2, 3}, {2, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.dims) + " + " + ::testing::PrintToString(c.pushed));
        Tensor<T> t = sequence<T, irregularBools>(c.dims);
        const Tensor<T> pushed = sequence<T, irregularBools>(c.pushed, 100);
        const int old = static_cast<int>(t.size());
        t.push_back(pushed);
        expectGrown(t, c.result, join({run(0, old), run(100, static_cast<int>(pushed.size()))}));
        expectGrown(pushed, c.pushed, run(100, static_cast<int>(pushed.size())));
    }
}

// A sub-tensor of a one-dimensional tensor has no dims and one element.
TYPED_TEST(GrowthTensors, PushBackOfATensorWithoutDimsThatHoldsOneElement)
{
    using T = TypeParam;
    Tensor<T> t = sequence<T, irregularBools>({5});
    const Tensor<T> line = sequence<T, irregularBools>({5}, 100);
    t.push_back(line[3]);
    expectGrown(t, {6}, join({run(0, 5), {103}}));
}

TYPED_TEST(GrowthTensors, PushBackOfATensorNeedsOneDimMoreAndMatchingDims)
{
    using T = TypeParam;
    const std::string rank = "Tensor<T>::push_back(): tensor must be ";
    const std::string dim = "Tensor<T>::push_back(): tensors dimension #";
    const std::string empty =
        "Tensor<T>::push_back(): tensor to push back must hold 1 elements, but holds 0 (tensor to "
        "push back is )\n";
    struct Case {
        Dims dims;
        Dims pushed;
        std::string message;
    };
    const Case cases[] = {
        {{2, 3}, {2, 3}, rank + "3D to push back a 2D tensor, but tensor dimension is 2 3 \n"},
        {{2, 3}, {}, rank + "1D to push back a 0D tensor, but tensor dimension is 2 3 \n"},
        {{2, 3}, {3},
         dim + "0 must match, but tensor dimension is 2 3  and tensor to push back is 3 \n"},
        {{2, 3, 4}, {2, 5},
         dim + "1 must match, but tensor dimension is 2 3 4  and tensor to push back is 2 5 \n"},
        {{0, 3, 4}, {2, 5},
         dim + "0 must match, but tensor dimension is 0 3 4  and tensor to push back is 2 5 \n"},
        // A tensor with neither dims nor elements would add a slice of one
        // element without adding any.
        {{5}, {}, empty},
        {{}, {}, empty},
        {{0, 0}, {}, empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Tensor<T> t = sequence<T, irregularBools>(c.dims);
        const Tensor<T> pushed = sequence<T, irregularBools>(c.pushed, 100);
        expectRefused<std::runtime_error>(t, [&] { t.push_back(pushed); }, c.message);
    }
}

TYPED_TEST(GrowthTensors, PushBackOfATensorOntoItself)
{
    using T = TypeParam;
    Tensor<T> shaped = sequence<T, irregularBools>({2, 3});
    expectRefused<std::runtime_error>(
        shaped, [&] { shaped.push_back(shaped); },
        "Tensor<T>::push_back(): tensor must be 3D to push back a 2D tensor, but tensor dimension "
        "is 2 3 \n");

    Tensor<T> none;
    expectRefused<std::runtime_error>(
        none, [&] { none.push_back(none); },
        "Tensor<T>::push_back(): tensor to push back must hold 1 elements, but holds 0 (tensor to "
        "push back is )\n");

    Tensor<T> zeros = sequence<T, irregularBools>({0, 0});
    zeros.push_back(zeros);
    expectGrown(zeros, {0, 0, 1}, {});
}

// The pushed tensor may be a view of the receiving tensor's own block; its
// elements are added as they were, though the element vector moves.
TYPED_TEST(GrowthTensors, PushBackOfAViewOfTheSameBlock)
{
    using T = TypeParam;
    Tensor<T> t = sequence<T, irregularBools>({2, 3});
    t.push_back(t[1]);
    expectGrown(t, {2, 4}, {0, 1, 2, 3, 4, 5, 2, 3});

    Tensor<T> owner = sequence<T, irregularBools>({2, 3});
    Tensor<T> copy(owner);
    copy.push_back(owner[2]);
    EXPECT_EQ(owner.dims(), (Dims{2, 3}));
    expectGrown(copy, {2, 4}, {0, 1, 2, 3, 4, 5, 4, 5});
}

TYPED_TEST(GrowthTensors, PushBackOfATensorWithViewsAndShallowCopies)
{
    using T = TypeParam;
    // A pushed view contributes exactly its own elements.
    const Tensor<T> source = sequence<T, irregularBools>({2, 5}, 100);
    Tensor<T> t = sequence<T, irregularBools>({2, 1});
    const Tensor<T> copy(t);
    t.push_back(source[2]);
    expectGrown(t, {2, 2}, {0, 1, 104, 105});
    EXPECT_EQ(copy.dims(), (Dims{2, 1}));
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(ownElements(copy), (samples<T, irregularBools>(0, 2)));

    const Tensor<T> bits = viewOf(sequence<T, irregularBools>({10}, 100), {3}, 5, 3);
    Tensor<T> u = sequence<T, irregularBools>({3, 2});
    u.push_back(bits);
    expectGrown(u, {3, 3}, join({run(0, 6), {105, 106, 107}}));

    // A receiving view in the middle of its block grows over the elements
    // that follow it; the pushed ones go to the end of the block.
    Tensor<T> parent = sequence<T, irregularBools>({2, 2, 3});
    Tensor<T> middle = parent[1];
    middle.push_back(sequence<T, irregularBools>({2}, 100));
    EXPECT_EQ(middle.dims(), (Dims{2, 3}));
    EXPECT_EQ(middle.size(), 6u);
    EXPECT_EQ(middle.storageOffset, 4u);
    EXPECT_EQ(ownElements(middle), (samples<T, irregularBools>(4, 6)));
    expectGrown(parent, {2, 2, 3}, join({run(0, 12), {100, 101}}));
}

// ---------------------------------------------------------------------------
// append of a tensor along a dimension

// Expected elements are given as k for value(k): this tensor holds 0, 1, ...
// and the argument 100, 101, ...
struct AppendCase {
    Dims dims;
    Dims appended;
    int dim;
    Dims result;
    std::vector<int> elements;
};

// Slabs of the result: own elements from 0 and argument elements from 100,
// ownBlock and argBlock of them per slab.
std::vector<int> slabs(int passes, int ownBlock, int argBlock)
{
    std::vector<int> ks;
    for (int pass = 0; pass < passes; ++pass)
        ks = join({ks, run(pass * ownBlock, ownBlock), run(100 + pass * argBlock, argBlock)});
    return ks;
}

TYPED_TEST(GrowthTensors, AppendOfATensorJoinsAlongAnyDim)
{
    using T = TypeParam;
    const AppendCase cases[] = {
        {{2, 3}, {1, 3}, 0, {3, 3}, {0, 1, 100, 2, 3, 101, 4, 5, 102}},
        {{2, 3}, {2, 1}, 1, {2, 4}, {0, 1, 2, 3, 4, 5, 100, 101}},
        {{2, 3}, {2, 1}, -1, {2, 4}, {0, 1, 2, 3, 4, 5, 100, 101}},
        {{2, 3, 4}, {2, 1, 4}, 1, {2, 4, 4}, slabs(4, 6, 2)},
        {{2, 3, 4}, {3, 3, 4}, 0, {5, 3, 4}, slabs(12, 2, 3)},
        {{2, 3, 4}, {2, 3, 1}, 2, {2, 3, 5}, slabs(1, 24, 6)},
        {{2, 3, 4}, {2, 3, 2}, -1, {2, 3, 6}, slabs(1, 24, 12)},
        {{2, 3}, {5, 3}, 0, {7, 3}, slabs(3, 2, 5)},
        {{2, 3}, {5, 3}, -2, {7, 3}, slabs(3, 2, 5)},
        {{3}, {2}, 0, {5}, {0, 1, 2, 100, 101}},
        {{3}, {2}, -1, {5}, {0, 1, 2, 100, 101}},
        // shapeless tensors take the argument's dims and elements
        {{}, {2, 3}, 0, {2, 3}, run(100, 6)},
        {{}, {2, 3}, 1, {2, 3}, run(100, 6)},
        {{}, {2, 3}, -1, {2, 3}, run(100, 6)},
        {{0, 0, 0}, {2, 3}, 0, {2, 3}, run(100, 6)},
        {{0, 0, 0}, {2, 3}, -1, {2, 3}, run(100, 6)},
        {{0}, {2, 3, 2}, -1, {2, 3, 2}, run(100, 12)},
        {{}, {2, 3, 2}, -3, {2, 3, 2}, run(100, 12)},
        // a tensor that is not shapeless, though without elements
        {{0, 3}, {2, 3}, 0, {2, 3}, slabs(3, 0, 2)},
        {{3, 0}, {2, 0}, 0, {5, 0}, {}},
        // arguments without elements change only the dims
        {{2, 3}, {0, 3}, 0, {2, 3}, run(0, 6)},
        {{2, 3}, {2, 0}, 1, {2, 3}, run(0, 6)},
        {{}, {0, 3}, 0, {0, 3}, {}},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.dims) + " + " +
                     ::testing::PrintToString(c.appended) + " along " + std::to_string(c.dim));
        Tensor<T> t = sequence<T, irregularBools>(c.dims);
        const Tensor<T> appended = sequence<T, irregularBools>(c.appended, 100);
        t.append(appended, c.dim);
        expectGrown(t, c.result, c.elements);
        expectGrown(appended, c.appended, run(100, static_cast<int>(appended.size())));
    }
}

TYPED_TEST(GrowthTensors, AppendOfATensorNeedsTheSameRankAndOtherDims)
{
    using T = TypeParam;
    const std::string head = "Tensor<T>::append(): ";
    const std::string dim = head + "tensors dimension #";
    struct Case {
        Dims dims;
        Dims appended;
        int dim;
        std::string message;
    };
    const Case cases[] = {
        {{2, 3}, {2, 3, 4}, 0,
         head + "tensor must be 3D to append a 3D tensor, but tensor dimension is 2 3 \n"},
        {{2, 3}, {2, 3, 4}, 5,
         head + "tensor must be 3D to append a 3D tensor, but tensor dimension is 2 3 \n"},
        {{2, 3}, {}, 0,
         head + "tensor must be 0D to append a 0D tensor, but tensor dimension is 2 3 \n"},
        {{2, 3}, {5, 3}, 1,
         dim + "0 must match, but tensor dimension is 2 3  and tensor to append is 5 3 \n"},
        {{2, 3, 4}, {2, 5, 6}, 0,
         dim + "1 must match, but tensor dimension is 2 3 4  and tensor to append is 2 5 6 \n"},
        {{2, 3, 4}, {5, 3, 6}, 2,
         dim + "0 must match, but tensor dimension is 2 3 4  and tensor to append is 5 3 6 \n"},
        {{2, 3, 4}, {5, 3, 6}, 0,
         dim + "2 must match, but tensor dimension is 2 3 4  and tensor to append is 5 3 6 \n"},
        // dims outside the range after counting negative ones from the end
        {{2, 3}, {2, 3}, 2,
         head + "dimension 2 is out of range to append a 2D tensor, but tensor dimension is 2 3 \n"},
        {{2, 3}, {2, 3}, -3,
         head + "dimension -3 is out of range to append a 2D tensor, but tensor dimension is 2 3 \n"},
        {{2, 3}, {2, 3}, INT_MIN,
         head + "dimension " + std::to_string(INT_MIN) +
             " is out of range to append a 2D tensor, but tensor dimension is 2 3 \n"},
        {{2, 3}, {2, 3}, INT_MAX,
         head + "dimension " + std::to_string(INT_MAX) +
             " is out of range to append a 2D tensor, but tensor dimension is 2 3 \n"},
        {{0, 0}, {2, 3}, 2,
         head + "dimension 2 is out of range to append a 2D tensor, but tensor dimension is 0 0 \n"},
        {{}, {2, 3}, -3,
         head + "dimension -3 is out of range to append a 2D tensor, but tensor dimension is \n"},
        {{}, {}, 0,
         head + "dimension 0 is out of range to append a 0D tensor, but tensor dimension is \n"},
        {{}, {}, -1,
         head + "dimension -1 is out of range to append a 0D tensor, but tensor dimension is \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Tensor<T> t = sequence<T, irregularBools>(c.dims);
        const Tensor<T> appended = sequence<T, irregularBools>(c.appended, 100);
        expectRefused<std::runtime_error>(t, [&] { t.append(appended, c.dim); }, c.message);
    }
}

// The argument may be this tensor, a shallow copy of it or a view of its
// block: what is appended is the argument as it stood when the call began.
TYPED_TEST(GrowthTensors, AppendOfATensorSharingTheBlock)
{
    using T = TypeParam;
    const AppendCase selfCases[] = {
        {{2, 3}, {}, 0, {4, 3}, {0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5}},
        {{2, 3}, {}, 1, {2, 6}, join({run(0, 6), run(0, 6)})},
        {{2, 3}, {}, -1, {2, 6}, join({run(0, 6), run(0, 6)})},
        {{3}, {}, 0, {6}, {0, 1, 2, 0, 1, 2}},
    };
    for (const AppendCase& c : selfCases) {
        SCOPED_TRACE(::testing::PrintToString(c.dims) + " along " + std::to_string(c.dim));
        Tensor<T> t = sequence<T, irregularBools>(c.dims);
        t.append(t, c.dim);
        expectGrown(t, c.result, c.elements);

        Tensor<T> owner = sequence<T, irregularBools>(c.dims);
        const Tensor<T> copy(owner);
        owner.append(copy, c.dim);
        expectGrown(owner, c.result, c.elements);
        EXPECT_EQ(copy.dims(), c.dims);
        const std::vector<T> block = samplesAt<T, irregularBools>(c.elements);
        EXPECT_EQ(ownElements(copy),
                  std::vector<T>(block.begin(), block.begin() + copy.size()));
    }

    // Views of the block's own elements, read before the vector is rebuilt
    // or moved.
    Tensor<T> t = sequence<T, irregularBools>({2, 3});
    t.append(viewOf(t.storage, {1, 3}, 3, 3), 0);
    expectGrown(t, {3, 3}, {0, 1, 3, 2, 3, 4, 4, 5, 5});

    Tensor<T> u = sequence<T, irregularBools>({2, 3});
    u.append(viewOf(u.storage, {2, 1}, 2, 2), -1);
    expectGrown(u, {2, 4}, {0, 1, 2, 3, 4, 5, 2, 3});
}

TYPED_TEST(GrowthTensors, AppendOfAViewContributesItsOwnElements)
{
    using T = TypeParam;
    const Tensor<T> source = sequence<T, irregularBools>({2, 3, 2}, 100);
    Tensor<T> t = sequence<T, irregularBools>({2, 3});
    t.append(source[1], 0);
    expectGrown(t, {4, 3}, {0, 1, 106, 107, 2, 3, 108, 109, 4, 5, 110, 111});

    Tensor<T> u = sequence<T, irregularBools>({2, 3});
    u.append(source[1], 1);
    expectGrown(u, {2, 6}, join({run(0, 6), run(106, 6)}));
}

// Views made before the call keep their dims and offsets: after an append at
// the end they read the same elements, after a rebuild the elements now at
// their indexes.
TYPED_TEST(GrowthTensors, ViewsOfTheGrownTensorKeepTheirPlace)
{
    using T = TypeParam;
    Tensor<T> t = sequence<T, irregularBools>({2, 3});
    const Tensor<T> row = t[1];
    t.append(sequence<T, irregularBools>({2, 1}, 100), 1);
    EXPECT_EQ(row.dims(), Dims{2});
    EXPECT_EQ(row.storageOffset, 2u);
    EXPECT_EQ(ownElements(row), (samplesAt<T, irregularBools>({2, 3})));

    t.append(sequence<T, irregularBools>({1, 4}, 200), 0);
    expectGrown(t, {3, 4}, {0, 1, 200, 2, 3, 201, 4, 5, 202, 100, 101, 203});
    EXPECT_EQ(row.storageOffset, 2u);
    EXPECT_EQ(ownElements(row), (samplesAt<T, irregularBools>({200, 2})));
}

// Appending along a dim other than the last rebuilds the block's element
// vector from its first element, so this tensor must be the whole block.
TYPED_TEST(GrowthTensors, AppendAlongAnInnerDimNeedsTheWholeBlock)
{
    using T = TypeParam;
    const std::string head = "Tensor<T>::append(): tensor must own its whole storage block to "
                             "append along dimension #0, but it covers ";
    Tensor<T> parent = sequence<T, irregularBools>({2, 3, 2});
    const Tensor<T> appended = sequence<T, irregularBools>({1, 3}, 100);
    struct Case {
        Tensor<T> tensor;
        std::string message;
    };
    Case cases[] = {
        {parent[0], head + "6 elements from offset 0 of a block of 12 elements\n"},
        {parent[1], head + "6 elements from offset 6 of a block of 12 elements\n"},
        {viewOf(sequence<T, irregularBools>({4}), {2, 3}, 0, 6),
         head + "6 elements from offset 0 of a block of 4 elements\n"},
        {viewOf(sequence<T, irregularBools>({3}), {}, 0, 0),
         head + "0 elements from offset 0 of a block of 3 elements\n"},
        {viewOf(parent.storage, {0, 0}, 12, 0),
         head + "0 elements from offset 12 of a block of 12 elements\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.message);
        expectRefused<std::runtime_error>(c.tensor, [&] { c.tensor.append(appended, 0); },
                                          c.message);
    }
    expectGrown(parent, {2, 3, 2}, run(0, 12));

    // Appending at the end of the block, or nothing, is still open to them.
    Tensor<T> back = parent[1];
    back.append(sequence<T, irregularBools>({0, 3}), 0);
    EXPECT_EQ(back.dims(), (Dims{2, 3}));
    back.append(sequence<T, irregularBools>({2, 1}, 100), 1);
    EXPECT_EQ(back.dims(), (Dims{2, 4}));
    EXPECT_EQ(ownElements(back), (samplesAt<T, irregularBools>(join({run(6, 6), {100, 101}}))));
    expectGrown(parent, {2, 3, 2}, join({run(0, 12), {100, 101}}));
}

// The rebuild reads this tensor by its dims, so a tensor whose element count
// is not what its dims call for is refused before anything is read.
TYPED_TEST(GrowthTensors, AppendAlongAnInnerDimNeedsTheElementsOfTheDims)
{
    using T = TypeParam;
    const std::string head = "Tensor<T>::append(): tensor must hold ";
    const Tensor<T> appended = sequence<T, irregularBools>({1, 2}, 100);
    struct Case {
        Tensor<T> tensor;
        std::string message;
    };
    Case cases[] = {
        {viewOf(sequence<T, irregularBools>({3}), {2, 2}, 0, 3),
         head + "4 elements to append along dimension #0, but holds 3 (tensor dimension is 2 2 )\n"},
        {viewOf(sequence<T, irregularBools>({5}), {2, 2}, 0, 5),
         head + "4 elements to append along dimension #0, but holds 5 (tensor dimension is 2 2 )\n"},
        {sequence<T, irregularBools>({3})[1],
         head + "0 elements to append along dimension #0, but holds 1 (tensor dimension is )\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.message);
        expectRefused<std::runtime_error>(c.tensor, [&] { c.tensor.append(appended, 0); },
                                          c.message);
    }
}

TYPED_TEST(GrowthTensors, AppendAlongAnInnerDimAppliesAPendingSize)
{
    using T = TypeParam;
    Tensor<T> t = overNewBlock<T>({2, 2}, 4);
    t.append(sequence<T, irregularBools>({1, 2}, 100), 0);
    EXPECT_EQ(t.dims(), (Dims{3, 2}));
    EXPECT_EQ(t.storage->pendingSize, 0u);
    EXPECT_EQ(t.data(), (std::vector<T>{T(), T(), sample<T, irregularBools>(100), T(), T(),
                                        sample<T, irregularBools>(101)}));
}

TEST(GrowthTensor, BitsAndInnerVectorsAreInterleavedAsCopies)
{
    Tensor<bool> bits({3, 2}, std::vector<bool>{true, false, false, true, true, false});
    bits.append(Tensor<bool>({1, 2}, std::vector<bool>{true, false}), 0);
    EXPECT_EQ(bits.data(), (std::vector<bool>{true, false, false, true, true, true, false, false}));

    Tensor<Tarn::UIntVector> t({1, 2}, std::vector<Tarn::UIntVector>{{1}, {2, 3}});
    Tensor<Tarn::UIntVector> appended({1, 2}, std::vector<Tarn::UIntVector>{{}, {4, 5, 6}});
    t.append(appended, 0);
    appended.data()[1].clear();
    EXPECT_EQ(t.data(), (std::vector<Tarn::UIntVector>{{1}, {}, {2, 3}, {4, 5, 6}}));
}

}  // namespace
