// Row views and row copies, for every element type.

#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"

using Tarn::Tensor;
using namespace TarnTest;

namespace {

// One call of rows() with what it must give. Dims list the fastest-varying dimension first, so in
// {3, 2} element (i, j) sits at flat index i + 3j. sliceSize is the product of every dimension but
// the last: {2, 3, 2} gives 6, and a single dimension gives 1. A view's storageOffset is offset
// times the source's sliceSize, as in {2, 3, 4} from row 2: 2 * 6 = 12.
struct RowsCase {
    Dims dims;
    unsigned int offset, nbRows;
    int axis;
    bool view;
    Dims newDims;
    unsigned int sliceSize;
    unsigned int viewOffset;     // storageOffset of a row view
    std::vector<int> picked;     // flat indexes of the source's elements, in order
};

// Rows along the last dimension, named by its index or by -1, are one contiguous run and come back
// as views. Along any other axis they are gathered into a copy, even when every row is taken, as
// with {2, 3, 4} on axis -3. A negative axis counts from the end, so -2 on {3, 2} is axis 0.
// Taking rows 1 and 2 of {3, 2} on axis 0 picks i in {1, 2} for both j, which gives 1, 2, 4, 5.
const std::vector<RowsCase> rowsCases = {
    {{3, 2}, 1, 1, 1, true, {3, 1}, 3, 3, {3, 4, 5}},
    {{3, 2}, 1, 1, -1, true, {3, 1}, 3, 3, {3, 4, 5}},
    {{3, 2}, 1, 2, 0, false, {2, 2}, 2, 0, {1, 2, 4, 5}},
    {{3, 2}, 0, 1, -2, false, {1, 2}, 1, 0, {0, 3}},
    {{3, 2}, 0, 0, 0, false, {0, 2}, 0, 0, {}},
    {{3, 2}, 2, 0, -1, true, {3, 0}, 3, 6, {}},
    {{2, 3, 4}, 1, 2, 1, false, {2, 2, 4}, 4, 0,
     join({run(2, 4), run(8, 4), run(14, 4), run(20, 4)})},
    {{2, 3, 4}, 1, 1, 0, false, {1, 3, 4}, 3, 0,
     {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}},
    {{2, 3, 4}, 2, 2, -1, true, {2, 3, 2}, 6, 12, run(12, 12)},
    {{2, 3, 4}, 0, 2, -3, false, {2, 3, 4}, 6, 0, run(0, 24)},  // every row
    {{5}, 1, 3, 0, true, {3}, 1, 1, {1, 2, 3}},
    {{10}, 2, 3, -1, true, {3}, 1, 2, {2, 3, 4}},
    {{4, 3}, 1, 2, 0, false, {2, 3}, 2, 0, {1, 2, 5, 6, 9, 10}},
    {{2, 3, 2}, 1, 1, 1, false, {2, 1, 2}, 2, 0, {2, 3, 8, 9}},
    {{2, 0, 3}, 0, 1, 0, false, {1, 0, 3}, 0, 0, {}},  // a group of 0 elements
    {{2, 3, 0}, 0, 2, 0, false, {2, 3, 0}, 6, 0, {}},
    // Runs that start and end inside the words of a bool block.
    {{37, 3}, 5, 30, 0, false, {30, 3}, 30, 0, join({run(5, 30), run(42, 30), run(79, 30)})},
};

template <class T>
class OpsRowsTest : public ::testing::Test {};
TYPED_TEST_SUITE(OpsRowsTest, AllElementTypes);

TYPED_TEST(OpsRowsTest, RowsAlongTheLastDimensionAreViewsAndAlongOthersCopies)
{
    using T = TypeParam;
    for (const RowsCase& c : rowsCases) {
        SCOPED_TRACE(::testing::PrintToString(c.dims) + " rows(" + std::to_string(c.offset) + ", "
                     + std::to_string(c.nbRows) + ", " + std::to_string(c.axis) + ")");
        Tensor<T> source = sequence<T>(c.dims);
        // Marking the source valid lets the checks below tell a view's shared flags from a copy's
        // own, unset ones.
        source.setValid();
        // Calling through a const reference selects the const overload, which must match the
        // mutable one.
        const Tensor<T>& constant = source;
        for (const Tensor<T>& r : {source.rows(c.offset, c.nbRows, c.axis),
                                   constant.rows(c.offset, c.nbRows, c.axis)}) {
            EXPECT_EQ(r.dims(), c.newDims);
            EXPECT_EQ(r.size(), c.picked.size());
            EXPECT_EQ(r.sliceSize, c.sliceSize);
            EXPECT_EQ(ownElements(r), samplesAt<T>(c.picked));
            EXPECT_TRUE(r.conversionCache.empty());
            if (c.view) {
                EXPECT_EQ(r.storage, source.storage);
                EXPECT_EQ(r.validFlags, source.validFlags);
                EXPECT_EQ(r.storageOffset, c.viewOffset);
            }
            else {
                EXPECT_NE(r.storage, source.storage);
                EXPECT_NE(r.validFlags, source.validFlags);
                EXPECT_FALSE(r.isValid());
                EXPECT_EQ(r.storageOffset, 0u);
                EXPECT_EQ(r.data().size(), c.picked.size());  // exactly its elements
            }
        }
        // Taking rows, even through the mutable overload, must leave the source's dims and valid
        // flag alone.
        EXPECT_EQ(source.dims(), c.dims);
        EXPECT_TRUE(source.isValid());
    }
}

TYPED_TEST(OpsRowsTest, WritesGoThroughAViewButNotThroughACopy)
{
    using T = TypeParam;
    const Tensor<T> source = sequence<T>({3, 2});
    // This view starts at storageOffset 3, so its first element is source element 3, and its valid
    // flag is the source's.
    Tensor<T> view = source.rows(1, 1, -1);
    view.begin()[0] = sample<T>(90);
    EXPECT_TRUE(source.data()[3] == sample<T>(90));
    view.setValid();
    EXPECT_TRUE(source.isValid());

    // Rows 1 and 2 along axis 0 are gathered into a new block. The copy's first element came from
    // source element 1, which keeps its value, and clearing the copy's flag leaves the source
    // valid.
    Tensor<T> copy = source.rows(1, 2, 0);
    copy.begin()[0] = sample<T>(91);
    copy.clearValid();
    EXPECT_TRUE(source.data()[1] == sample<T>(1));
    EXPECT_TRUE(source.isValid());
}

TYPED_TEST(OpsRowsTest, RowsOfAViewAreTheViewsOwnRows)
{
    using T = TypeParam;
    const Tensor<T> source = sequence<T>({2, 3, 4});
    const Tensor<T> v = source[1];  // dims {2, 3}, elements 6 to 11
    // v starts at 6 with sliceSize 2, so its row 1 along the last dimension starts at 6 + 1 * 2 =
    // 8.
    const Tensor<T> rowView = v.rows(1, 1, -1);
    EXPECT_EQ(rowView.dims(), (Dims{2, 1}));
    EXPECT_EQ(rowView.storageOffset, 8u);
    EXPECT_EQ(ownElements(rowView), samplesAt<T>({8, 9}));
    // Along axis 0 the copy takes index 0 of the first dimension in each of v's three columns: 6,
    // 8 and 10.
    const Tensor<T> rowCopy = v.rows(0, 1, 0);
    EXPECT_EQ(rowCopy.dims(), (Dims{1, 3}));
    EXPECT_EQ(rowCopy.data(), samplesAt<T>({6, 8, 10}));

    // Rows of a row view: offsets add up, the block stays the source's.
    const Tensor<T> outer = source.rows(1, 2, -1);  // elements 6 to 17
    // outer has dims {2, 3, 2}, offset 6 and sliceSize 6, so its row 1 starts at 6 + 6 = 12 and
    // spans 6 elements.
    const Tensor<T> inner = outer.rows(1, 1, -1);
    EXPECT_EQ(inner.storageOffset, 12u);
    EXPECT_EQ(inner.storage, source.storage);
    EXPECT_EQ(ownElements(inner), samplesAt<T>(run(12, 6)));
    // On axis 1 the copy takes middle indexes 1 and 2 in both outer slices, which are local
    // elements 2 to 5 and 8 to 11, or block elements 8 to 11 and 14 to 17.
    EXPECT_EQ(outer.rows(1, 2, 1).data(), samplesAt<T>({8, 9, 10, 11, 14, 15, 16, 17}));
}

TYPED_TEST(OpsRowsTest, AViewLeavesAPendingBlockPendingAndACopyAppliesIt)
{
    using T = TypeParam;
    // The block's six elements are still pending. The view must leave them so, while the gathering
    // copy makes them real, and both then read default elements.
    const Tensor<T> pending = overNewBlock<T>({3, 2}, 6);
    const Tensor<T> view = pending.rows(1, 1, -1);
    EXPECT_EQ(pending.storage->pendingSize, 6u);
    const Tensor<T> copy = pending.rows(1, 2, 0);
    EXPECT_EQ(pending.storage->pendingSize, 0u);
    EXPECT_EQ(pending.storage->elements.size(), 6u);
    EXPECT_EQ(copy.data(), std::vector<T>(4, T()));
    EXPECT_EQ(ownElements(view), std::vector<T>(3, T()));
}

TYPED_TEST(OpsRowsTest, RowsOfAViewWhoseElementsAreGoneAreRefused)
{
    using T = TypeParam;
    Tensor<T> parent = sequence<T>({2, 3, 4});
    // parent[3] starts at 3 * 6 = 18 with 6 elements. Shrinking parent to {2, 3} leaves the shared
    // block with 6 elements, so v lies past its end.
    const Tensor<T> v = parent[3];
    parent.resize(Dims{2, 3});
    const std::string message =
        "Tensor<T>::rows(): tensor elements (18 + 6) lie outside the storage block (6)\n";
    expectThrowWithMessage<std::runtime_error>([&] { v.rows(0, 1, 0); }, message);  // a copy
    expectThrowWithMessage<std::runtime_error>([&] { v.rows(0, 1, 1); }, message);  // a view
}

// The axis must lie in -n to n - 1 for n dims, so a tensor without dims refuses every axis. The
// end offset + nbRows is reported as 4294967297 for UINT_MAX + 2, so the check does not wrap it
// back into range.
TEST(OpsRows, ArgumentsOutsideTheShapeAreRefusedBeforeAnythingIsMade)
{
    const Tensor<int> none;
    const Tensor<int> t = sequence<int>({3, 2});
    const struct {
        const Tensor<int>* tensor;
        unsigned int offset, nbRows;
        int axis;
        const char* message;
    } cases[] = {
        {&none, 0, 0, 0, "Tensor<T>::rows(): axis 0 names no dimension of the dims ()\n"},
        {&none, 0, 0, -1, "Tensor<T>::rows(): axis -1 names no dimension of the dims ()\n"},
        {&t, 0, 1, 2, "Tensor<T>::rows(): axis 2 names no dimension of the dims (3 2 )\n"},
        {&t, 0, 1, -3, "Tensor<T>::rows(): axis -3 names no dimension of the dims (3 2 )\n"},
        {&t, 0, 1, INT_MIN,
         "Tensor<T>::rows(): axis -2147483648 names no dimension of the dims (3 2 )\n"},
        {&t, 2, 2, 0, "Tensor<T>::rows(): rows 2 up to 4 lie beyond the extent 3 of dimension #0\n"},
        {&t, 3, 1, -2, "Tensor<T>::rows(): rows 3 up to 4 lie beyond the extent 3 of dimension #0\n"},
        {&t, 1, 2, 1, "Tensor<T>::rows(): rows 1 up to 3 lie beyond the extent 2 of dimension #1\n"},
        {&t, UINT_MAX, 2, -1,
         "Tensor<T>::rows(): rows 4294967295 up to 4294967297 lie beyond the extent 2 of dimension #1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        expectThrowWithMessage<std::runtime_error>(
            [&] { c.tensor->rows(c.offset, c.nbRows, c.axis); }, c.message);
    }
}

TEST(OpsRows, AViewMadeByHandNeverLetsRowsReachBeyondItsElements)
{
    const Tensor<int> block = sequence<int>({8});
    // Dims {2, 2} over only three elements.
    const Tensor<int> view = viewOf(block, {2, 2}, 0, 3);
    // The copy along axis 0 first checks that the dims' 2 * 2 = 4 elements fit in the tensor's 3.
    expectThrowWithMessage<std::runtime_error>(
        [&] { view.rows(0, 1, 0); },
        "Tensor<T>::rows(): dims (2 2 ) describe more elements than the tensor's 3\n");
    // The view along axis 1 checks its own run instead: row 1 of 2 elements ends at 4, past 3,
    // while row 0 ends at 2 and is allowed.
    expectThrowWithMessage<std::runtime_error>(
        [&] { view.rows(1, 1, 1); },
        "Tensor<T>::rows(): rows 1 up to 2 of 2 elements each lie beyond the tensor's 3\n");
    EXPECT_EQ(ownElements(view.rows(0, 1, 1)), (std::vector<int>{1, 2}));

    // A zero dimension over a block that still holds elements: nothing to gather.
    const Tensor<int> zero = viewOf(block, {0, 5}, 0, 0);
    const Tensor<int> rows = zero.rows(0, 0, 0);
    EXPECT_EQ(rows.dims(), (Dims{0, 5}));
    EXPECT_TRUE(rows.data().empty());
}

}  // namespace
