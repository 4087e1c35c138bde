// Shape changes, swap and the copying members when memory runs out: a failed
// change leaves the tensor exactly as it was.

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "FailingAllocation.h"

using Tarn::Tensor;
using namespace TarnTest;

namespace {

// Runs change on a tensor with its first, second, ... allocation failing
// until it succeeds: every failed run must leave the tensor as it was, the
// successful one must give what an unlimited run gives.
template <class T>
void expectAllOrNothing(const std::function<void(Tensor<T>&)>& change)
{
    Tensor<T> unlimited = sequence<T>({2, 3});
    change(unlimited);
    Tensor<T> t = sequence<T>({2, 3});
    failEachAllocation(t, [&] { change(t); });
    expectSameContents(Snapshot<T>(t), Snapshot<T>(unlimited));
}

template <class T>
class OpsAllocationTest : public ::testing::Test {};
TYPED_TEST_SUITE(OpsAllocationTest, AllElementTypes);

TYPED_TEST(OpsAllocationTest, AShapeChangeThatRunsOutOfMemoryChangesNothing)
{
    using T = TypeParam;
    const T value = sample<T>(30);
    expectAllOrNothing<T>([](Tensor<T>& t) { t.reserve(Dims{10, 10}); });
    expectAllOrNothing<T>([](Tensor<T>& t) { t.resize(Dims{10, 10}); });
    expectAllOrNothing<T>([](Tensor<T>& t) { t.resize(Dims{2, 2}); });
    expectAllOrNothing<T>([&](Tensor<T>& t) { t.resize(Dims{10, 10}, value); });
    expectAllOrNothing<T>([&](Tensor<T>& t) { t.resize({3, 3}, value); });
    expectAllOrNothing<T>([&](Tensor<T>& t) { t.assign(Dims{10, 10}, value); });
    expectAllOrNothing<T>([&](Tensor<T>& t) { t.assign({3, 2}, value); });
    expectAllOrNothing<T>([&](Tensor<T>& t) { t.assign(Dims{1}, value); });
}

TYPED_TEST(OpsAllocationTest, ASwapThatCannotApplyAPendingSizeExchangesNothing)
{
    using T = TypeParam;
    Tensor<T> a = sequence<T>({2});
    Tensor<T> b = overNewBlock<T>({1000}, 1000);
    {
        FailingAllocation limit(0);
        EXPECT_THROW(a.swap(b), std::bad_alloc);
    }
    EXPECT_EQ(a.dims(), Dims{2});
    EXPECT_EQ(b.dims(), Dims{1000});
    EXPECT_EQ(a.data(), samples<T>(0, 2));
}

TYPED_TEST(OpsAllocationTest, CopiesThatRunOutOfMemoryLeaveTheSourceAlone)
{
    using T = TypeParam;
    const Tensor<T> source = sequence<T>({4, 5});
    for (long allowed = 0; allowed < 4; ++allowed) {
        FailingAllocation limit(allowed);
        try {
            source.clone();
            source.rows(1, 2, 0);
        }
        catch (const std::bad_alloc&) {
        }
    }
    EXPECT_EQ(source.dims(), (Dims{4, 5}));
    EXPECT_EQ(source.data(), samples<T>(0, 20));
}

}  // namespace
