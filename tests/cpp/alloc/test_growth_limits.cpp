// Growth that cannot be done: shapes beyond 32 bits, and element vectors that
// cannot grow because memory runs out. Either way the tensor is left exactly
// as it was. Growth right up to the 32-bit limit goes through.

#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "test_growth_support.h"

using Tarn::Tensor;
using namespace TarnTest;
using namespace GrowthTest;

namespace {

// An empty fixture, so that each test below runs once for every element type of AllElementTypes.
template <class T>
class GrowthLimits : public ::testing::Test {};
TYPED_TEST_SUITE(GrowthLimits, AllElementTypes);

// Every refused case starts from a tensor over a new block with pending size 0, so shapes with
// extents of UINT_MAX take no memory. The growth must throw std::length_error with exactly the
// given message.
TYPED_TEST(GrowthLimits, ExtentsAndElementCountsMustFitIn32Bits)
{
    using T = TypeParam;
    const std::string pushBack = "Tensor<T>::push_back(): ";
    const std::string append = "Tensor<T>::append(): ";
    // 65536 * 65536 is 2^32, one past UINT_MAX: growing the last extent of {65536, 65535} by one
    // reaches it. In the message each dim is followed by a space.
    const std::string tooLarge = "element count of dims (65536 65536 ) does not fit in 32 bits\n";
    struct Case {
        Dims dims;
        std::function<void(Tensor<T>&)> grow;
        std::string message;
    };
    // unit is pushed onto {1, UINT_MAX}, and single is appended along dimension 0 of {UINT_MAX,
    // 1}; both take the one extent past the limit.
    const Tensor<T> unit = sequence<T, irregularBools>({1});
    const Tensor<T> single = sequence<T, irregularBools>({1, 1});
    const Case cases[] = {
        {{UINT_MAX}, [](Tensor<T>& t) { t.push_back(sample<T, irregularBools>(0)); },
         pushBack + "new extent 4294967295 + 1 does not fit in 32 bits\n"},
        {{1, UINT_MAX}, [](Tensor<T>& t) { t.push_back(samples<T, irregularBools>(0, 1)); },
         pushBack + "new extent 4294967295 + 1 does not fit in 32 bits\n"},
        {{65536, 65535}, [](Tensor<T>& t) { t.push_back(std::vector<T>(65536)); },
         pushBack + tooLarge},
        {{UINT_MAX - 1}, [](Tensor<T>& t) { t.append(samples<T, irregularBools>(0, 3)); },
         append + "new extent 4294967294 + 3 does not fit in 32 bits\n"},
        {{1, UINT_MAX}, [&](Tensor<T>& t) { t.push_back(unit); },
         pushBack + "new extent 4294967295 + 1 does not fit in 32 bits\n"},
        {{65536, 65535}, [](Tensor<T>& t) { t.push_back(overNewBlock<T>({65536}, 0)); },
         pushBack + tooLarge},
        {{UINT_MAX, 1}, [&](Tensor<T>& t) { t.append(single, 0); },
         append + "new extent 4294967295 + 1 does not fit in 32 bits\n"},
        {{65536, 65535}, [](Tensor<T>& t) { t.append(overNewBlock<T>({65536, 1}, 0), 1); },
         append + tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Tensor<T> t = overNewBlock<T>(c.dims, 0);
        // expectRefused takes a snapshot first and afterwards compares dims, sizes, offset,
        // pending size, elements and block with it.
        expectRefused<std::length_error>(t, [&] { c.grow(t); }, c.message);
    }

    // Up to the limit growth goes through: with no elements, nothing is allocated.
    struct Fit {
        Dims dims;
        std::function<void(Tensor<T>&)> grow;
        Dims grown;
    };
    // Each fit takes one extent to exactly UINT_MAX while another extent is 0. The element count
    // stays 0, so the limit is reached without anything to allocate.
    const Fit fits[] = {
        {{UINT_MAX - 1, 0}, [](Tensor<T>& t) { t.append(Tensor<T>({1, 0}, T()), 0); }, {UINT_MAX, 0}},
        {{0, UINT_MAX - 1}, [](Tensor<T>& t) { t.push_back(Tensor<T>({0}, T())); }, {0, UINT_MAX}},
    };
    for (const Fit& f : fits) {
        SCOPED_TRACE(::testing::PrintToString(f.grown));
        Tensor<T> t(f.dims, T());
        EXPECT_NO_THROW(f.grow(t));
        expectGrown(t, f.grown, {});
    }
}

// Each change is run with its first, second, ... allocation failing until it succeeds. It must
// need at least one allocation, and in the end it must give the listed dims and elements. The
// elements are listed by sample index.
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
    // Indexes from 100 up keep the added values apart from the tensor's own values 0, 1, ...
    const std::vector<T> two = samples<T, irregularBools>(100, 2);
    const std::vector<T> four = samples<T, irregularBools>(100, 4);
    const Tensor<T> column = sequence<T, irregularBools>({2}, 100);
    const Tensor<T> row = sequence<T, irregularBools>({1, 3}, 100);
    const Tensor<T> slice = sequence<T, irregularBools>({2, 1}, 100);
    // Storage puts dimension 0 fastest, so {2, 3} holds the pairs (0,1), (2,3), (4,5). Appending
    // row 100..102 along dimension 0 puts one value after each pair: 0,1,100,2,3,101,4,5,102.
    // Appending itself along 0 doubles each pair instead. t[1] is the pair (2, 3).
    const Case cases[] = {
        {"push_back(value)", {3},
         [](Tensor<T>& t) { t.push_back(sample<T, irregularBools>(50)); }, {4}, {0, 1, 2, 50}},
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
        // sequence leaves the element vector without spare room, so every growth here must
        // reallocate.
        Tensor<T> t = sequence<T, irregularBools>(c.dims);
        EXPECT_GT(failEachAllocation(t, [&] { c.grow(t); }), 0);
        expectGrown(t, c.result, c.elements);
    }
}

}  // namespace
