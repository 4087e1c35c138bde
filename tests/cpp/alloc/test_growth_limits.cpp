// Growth that cannot be done: shapes beyond 32 bits, and element vectors that
// cannot grow because memory runs out. Either way the tensor is left exactly
// as it was.

#include <climits>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "test_growth_support.h"

using Tarn::Tensor;
using namespace GrowthTest;

using TarnTest::FailingAllocation;

namespace {

template <class T>
class GrowthLimits : public ::testing::Test {};
TYPED_TEST_SUITE(GrowthLimits, TarnTest::AllElementTypes);

TYPED_TEST(GrowthLimits, ExtentsAndElementCountsBeyond32BitsAreRefused)
{
    using T = TypeParam;
    const std::string pushBack = "Tensor<T>::push_back(): ";
    const std::string append = "Tensor<T>::append(): ";
    const std::string tooLarge = "element count of dims (";
    struct Case {
        Dims dims;
        std::function<void(Tensor<T>&)> grow;
        std::string message;
        bool prefixOnly;
    };
    const Tensor<T> unit = tensorOf<T>({1});
    const Tensor<T> single = tensorOf<T>({1, 1});
    const Case cases[] = {
        {{UINT_MAX}, [](Tensor<T>& t) { t.push_back(value<T>(0)); },
         pushBack + "new extent 4294967295 + 1 does not fit in 32 bits\n", false},
        {{1, UINT_MAX}, [](Tensor<T>& t) { t.push_back(values<T>(0, 1)); },
         pushBack + "new extent 4294967295 + 1 does not fit in 32 bits\n", false},
        {{65536, 65535}, [](Tensor<T>& t) { t.push_back(std::vector<T>(65536)); },
         pushBack + tooLarge, true},
        {{UINT_MAX - 1}, [](Tensor<T>& t) { t.append(values<T>(0, 3)); },
         append + "new extent 4294967294 + 3 does not fit in 32 bits\n", false},
        {{1, UINT_MAX}, [&](Tensor<T>& t) { t.push_back(unit); },
         pushBack + "new extent 4294967295 + 1 does not fit in 32 bits\n", false},
        {{65536, 65535}, [](Tensor<T>& t) { t.push_back(hollow<T>({65536})); },
         pushBack + tooLarge, true},
        {{UINT_MAX, 1}, [&](Tensor<T>& t) { t.append(single, 0); },
         append + "new extent 4294967295 + 1 does not fit in 32 bits\n", false},
        {{65536, 65535}, [](Tensor<T>& t) { t.append(hollow<T>({65536, 1}), 1); },
         append + tooLarge, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Tensor<T> t = hollow<T>(c.dims);
        expectRefused<std::length_error>(t, [&] { c.grow(t); }, c.message, c.prefixOnly);
    }
}

// Runs grow with the first, second, ... allocation failing until it
// succeeds; after each failure t must be exactly as it was. Returns the
// number of failed runs.
template <class T>
int failEachAllocation(Tensor<T>& t, const std::function<void()>& grow)
{
    const State<T> before(t);
    for (int k = 0; k < 1000; ++k) {
        try {
            FailingAllocation failure(k);
            grow();
            return k;
        }
        catch (const std::bad_alloc&) {
        }
        expectUnchanged(t, before);
    }
    ADD_FAILURE() << "the call never succeeded";
    return 0;
}

TYPED_TEST(GrowthLimits, AFailedAllocationLeavesTheTensorAsItWas)
{
    using T = TypeParam;
    struct Case {
        const char* name;
        Dims dims;
        std::function<void(Tensor<T>&)> grow;
        Dims result;
        std::vector<int> elements;
    };
    const std::vector<T> two = values<T>(100, 2);
    const std::vector<T> four = values<T>(100, 4);
    const Tensor<T> column = tensorOf<T>({2}, 100);
    const Tensor<T> row = tensorOf<T>({1, 3}, 100);
    const Tensor<T> slice = tensorOf<T>({2, 1}, 100);
    const Case cases[] = {
        {"push_back(value)", {3}, [](Tensor<T>& t) { t.push_back(value<T>(50)); }, {4},
         {0, 1, 2, 50}},
        {"push_back(vector)", {2, 3}, [&](Tensor<T>& t) { t.push_back(two); }, {2, 4},
         join({run(0, 6), run(100, 2)})},
        {"append(vector)", {3}, [&](Tensor<T>& t) { t.append(four); }, {7},
         join({run(0, 3), run(100, 4)})},
        {"push_back(tensor)", {2, 3}, [&](Tensor<T>& t) { t.push_back(column); }, {2, 4},
         join({run(0, 6), run(100, 2)})},
        {"push_back(own view)", {2, 3}, [](Tensor<T>& t) { t.push_back(t[1]); }, {2, 4},
         join({run(0, 6), {2, 3}})},
        {"append(tensor, 0)", {2, 3}, [&](Tensor<T>& t) { t.append(row, 0); }, {3, 3},
         {0, 1, 100, 2, 3, 101, 4, 5, 102}},
        {"append(itself, 0)", {2, 3}, [](Tensor<T>& t) { t.append(t, 0); }, {4, 3},
         {0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5}},
        {"append(tensor, 1)", {2, 3}, [&](Tensor<T>& t) { t.append(slice, 1); }, {2, 4},
         join({run(0, 6), run(100, 2)})},
        {"append(itself, -1)", {2, 3}, [](Tensor<T>& t) { t.append(t, -1); }, {2, 6},
         join({run(0, 6), run(0, 6)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tensor<T> t = tensorOf<T>(c.dims);
        EXPECT_GT(failEachAllocation(t, [&] { c.grow(t); }), 0);
        expectGrown(t, c.result, c.elements);
    }
}

}  // namespace
