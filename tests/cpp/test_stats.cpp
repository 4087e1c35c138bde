// Statistics: sum, mean and standard deviation.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "TestSupport.h"

using Tarn::Tensor;
using namespace TarnTest;

namespace {

// These element types become a number for the statistics. For every other element type, sum, mean
// and std must throw the conversion error.
template <class T>
constexpr bool hasNumericValue = std::is_arithmetic<T>::value || std::is_same<T, half_float::half>::value;

// The number an element stands for in the statistics.
template <class T>
double numeric(const T& x)
{
    // half is widened through float, and the float then becomes a double on return.
    if constexpr (std::is_same<T, half_float::half>::value)
        return static_cast<float>(x);
    else
        return static_cast<double>(x);
}

// sum and mean, with and without absolute values, and std must all fail with the same message.
template <class T>
void expectConversionError(const Tensor<T>& t)
{
    const std::string message = "Can't convert value, types are incompatibles.";
    for (bool valAbs : {false, true}) {
        expectThrowWithMessage<std::runtime_error>([&] { t.sum(valAbs); }, message);
        expectThrowWithMessage<std::runtime_error>([&] { t.mean(valAbs); }, message);
    }
    expectThrowWithMessage<std::runtime_error>([&] { t.std(); }, message);
}

template <class T>
class StatsTest : public ::testing::Test {};
TYPED_TEST_SUITE(StatsTest, AllElementTypes);

TYPED_TEST(StatsTest, EmptyBlockGivesZeroSumAndNaNMeanAndDeviation)
{
    using T = TypeParam;
    const Tensor<T> empty;
    // A shape without elements in the block: the statistics count the block.
    const Tensor<T> unbacked = overNewBlock<T>({3}, 0);
    // Both tensors have a sum of 0, and their mean and deviation divide by a count of 0.
    for (const Tensor<T>* t : {&empty, &unbacked}) {
        for (bool valAbs : {false, true}) {
            EXPECT_EQ(t->sum(valAbs), 0.0);
            EXPECT_TRUE(std::isnan(t->mean(valAbs)));
        }
        EXPECT_TRUE(std::isnan(t->std()));
#if defined(__x86_64__) || defined(__i386__)
        // 0 / 0 gives the x86 default NaN, whose sign bit is set.
        EXPECT_TRUE(std::signbit(t->mean()));
        EXPECT_TRUE(std::signbit(t->std()));
#endif
    }
}

TYPED_TEST(StatsTest, SumMeanAndDeviationOfTheElements)
{
    using T = TypeParam;
    const Tensor<T> t = sequence<T>({2, 3});
    if constexpr (hasNumericValue<T>) {
        // The reference takes the population form, dividing by all 6 elements for both the mean
        // and the mean of squares.
        double total = 0, squares = 0;
        for (const T& x : ownElements(t))
            total += numeric(x);
        const double mean = total / 6;
        for (const T& x : ownElements(t))
            squares += (numeric(x) - mean) * (numeric(x) - mean);
        for (bool valAbs : {false, true}) {  // the samples are not negative
            EXPECT_EQ(t.sum(valAbs), total);
            EXPECT_DOUBLE_EQ(t.mean(valAbs), mean);
        }
        EXPECT_DOUBLE_EQ(t.std(), std::sqrt(squares / 6));
    }
    else {
        expectConversionError(t);
    }
}

TYPED_TEST(StatsTest, ViewsAndPendingBlocksCountTheWholeBlock)
{
    using T = TypeParam;
    Tensor<T> parent = sequence<T>({3, 2});
    const Tensor<T> view = parent[1];
    // The four pending elements are made real as default values, so the lazy statistics are 0. The
    // checks after the branch show this happens even for types whose statistics then throw.
    const Tensor<T> lazy = overNewBlock<T>({4}, 4);
    if constexpr (hasNumericValue<T>) {
        // The view's results equal its parent's, because they are taken over the whole block.
        EXPECT_EQ(view.sum(), parent.sum());
        EXPECT_EQ(view.mean(true), parent.mean(true));
        EXPECT_EQ(view.std(), parent.std());
        EXPECT_EQ(lazy.sum(), 0.0);
        EXPECT_EQ(lazy.mean(), 0.0);
        EXPECT_EQ(lazy.std(), 0.0);
    }
    else {
        expectConversionError(view);
        expectConversionError(lazy);
    }
    EXPECT_EQ(lazy.storage->pendingSize, 0u);
    EXPECT_EQ(lazy.storage->elements.size(), 4u);
}

// The results of one tensor: sum(false), sum(true), mean(false), mean(true), std().
struct Expected {
    // The expected results, in the order in which expectStats calls them.
    double sum, sumAbs, mean, meanAbs, deviation;
};

// Sum and mean must match exactly, and std within the four units in the last place that
// EXPECT_DOUBLE_EQ allows.
template <class T>
void expectStats(const std::vector<T>& values, const Expected& e, const std::string& label)
{
    SCOPED_TRACE(label);
    const Tensor<T> t = tensorOf(values);
    EXPECT_EQ(t.sum(false), e.sum);
    EXPECT_EQ(t.sum(true), e.sumAbs);
    EXPECT_EQ(t.mean(false), e.mean);
    EXPECT_EQ(t.mean(true), e.meanAbs);
    EXPECT_DOUBLE_EQ(t.std(), e.deviation);
}

TEST(StatsValues, AbsoluteValuesAreExact)
{
    // a and b hold the two float values exactly, so the expected sums and halves are exact values
    // rounded once to double.
    const long double a = 1.7f, b = -2.9f;
    expectStats<float>({1.7f, -2.9f}, {double(a + b), double(a - b), double((a + b) / 2),
                                       double((a - b) / 2), double((a - b) / 2)},
                       "float 1.7, -2.9");
    expectStats<float>({0.5f, -0.5f}, {0, 1, 0, 0.5, 0.5}, "float 0.5, -0.5");
    const long double c = 1e-3;
    expectStats<double>({-3e9, 1e-3}, {double(-3e9L + c), double(3e9L + c), double((-3e9L + c) / 2),
                                       double((3e9L + c) / 2), double((3e9L + c) / 2)},
                        "double beyond 32 bits");
    // The mean is -0.5, so both elements lie 2 from it and the deviation is 2.
    expectStats<half_float::half>({half_float::half(1.5f), half_float::half(-2.5f)},
                                  {-1, 4, -0.5, 2, 2}, "half");
    // The absolute value 128 does not fit the element type, so it must be taken after widening. A
    // single element deviates by 0.
    expectStats<char>({-128}, {-128, 128, -128, 128, 0}, "char");
    // The sum is -1, the absolute sum 255 and the mean -0.5, and each element lies 127.5 from the
    // mean.
    expectStats<signed char>({-128, 127}, {-1, 255, -0.5, 127.5, 127.5}, "signed char");
    expectStats<unsigned char>({200}, {200, 200, 200, 200, 0}, "unsigned char");
    expectStats<short>({-32768}, {-32768, 32768, -32768, 32768, 0}, "short");
    // 65535 + 1 = 65536 does not wrap at 16 bits. The mean 32768 leaves deviations of 32767 each.
    expectStats<unsigned short>({65535, 1}, {65536, 65536, 32768, 32768, 32767}, "unsigned short");
    expectStats<int>({std::numeric_limits<int>::min()},
                     {-2147483648.0, 2147483648.0, -2147483648.0, 2147483648.0, 0}, "int minimum");
    // The sum 6442450943 needs more than 32 bits. The mean 3221225471.5 lies 1073741823.5 from
    // each element.
    expectStats<unsigned int>({4294967295u, 2147483648u},
                              {6442450943.0, 6442450943.0, 3221225471.5, 3221225471.5, 1073741823.5},
                              "unsigned int from 2^31");
    expectStats<long>({-3, 4}, {1, 7, 0.5, 3.5, 3.5}, "long -3, 4");
    expectStats<long>({std::numeric_limits<long>::min()},
                      {-0x1p63, 0x1p63, -0x1p63, 0x1p63, 0}, "long minimum (64 bits)");
    expectStats<unsigned long>({4294967295ul}, {4294967295.0, 4294967295.0, 4294967295.0, 4294967295.0, 0},
                               "unsigned long");
    expectStats<long long>({-(1ll << 33)}, {-0x1p33, 0x1p33, -0x1p33, 0x1p33, 0}, "long long -2^33");
    // The absolute values sum to 2^54 + 1, which rounds to 2^54 on return.
    expectStats<long long>({(1ll << 53) + 1, -(1ll << 53)}, {1, 0x1p54, 0.5, 0x1p53, 0x1p53},
                           "long long 2^53 + 1");
    // true counts as 1, giving a mean of 0.75. The squared deviations are 0.0625 three times and
    // 0.5625 once, summing to 0.75, and their average is 0.1875.
    expectStats<bool>({true, false, true, true}, {3, 3, 0.75, 0.75, std::sqrt(0.1875)}, "bool");
}

TEST(StatsValues, DeviationIsThePopulationFormAroundThePlainMean)
{
    // The mean is 2.5, and the squared deviations 2.25, 0.25, 0.25 and 2.25 sum to 5. Dividing by
    // 4 rather than 3 gives 1.25.
    expectStats<int>({1, 2, 3, 4}, {10, 10, 2.5, 2.5, std::sqrt(1.25)}, "1 to 4");
    // The deviation is taken around the plain mean 0 and gives 3; around the absolute mean 3 it
    // would be 0.
    expectStats<int>({-3, 3}, {0, 6, 0, 3, 3}, "-3 and 3");
}

TEST(StatsValues, SumsRunInIndexOrder)
{
    // One running long double sum from element 0: the first two cancel
    // before 5 is added.
    EXPECT_EQ(tensorOf<double>({1e300, -1e300, 0, 0, 0, 0, 5}).sum(), 5.0);
    // 64-bit integers enter exactly, but the partial sums leave the 64-bit
    // significand: 3 * (2^63 - 1) rounds to 3 * 2^63 - 4, and the sum ends
    // at -1, not at the exact 0.
    const long long big = std::numeric_limits<long long>::max();
    const std::vector<long long> values = {big, big, big, -big, -big, -big};
    EXPECT_EQ(tensorOf<long long>(values).sum(), -1.0);
    EXPECT_EQ(tensorOf<long>(std::vector<long>(values.begin(), values.end())).sum(), -1.0);
    const unsigned long ubig = std::numeric_limits<unsigned long>::max();
    // 2 * (2^64 - 1) = 2^65 - 2 becomes 2^65 when rounded to double.
    EXPECT_EQ(tensorOf<unsigned long>({ubig, ubig}).sum(), 0x1p65);
}

TEST(StatsValues, MeanAndDeviationAreRoundedOnce)
{
    // The mean divides the extended sum: 3 * (2^53 + 1) would round to
    // 3 * 2^53 + 4 as a double, and its third to 2^53 + 2; the extended
    // quotient 2^53 + 1 rounds to 2^53 (ties to even).
    const unsigned long odd = (1ul << 53) + 1;
    EXPECT_EQ(tensorOf<unsigned long>({odd, odd, odd}).mean(), 9007199254740992.0);
    // (2^54 + 2) / 3 is 6004799503160662 exactly, where the sum rounded to
    // 2^54 first would give 6004799503160661.
    const long long half = (1ll << 53) + 1;
    const Tensor<long long> t = tensorOf<long long>({half, half, 0});
    EXPECT_EQ(t.sum(), 0x1p54);
    EXPECT_EQ(t.mean(), 6004799503160662.0);
    // The deviations are taken from the extended mean. unsigned long long
    // enters rounded to double (2^53 + 1 becomes 2^53): mean 2^53 - 0.5,
    // deviations 0.5 and 0.5, where the mean rounded to 2^53 would give 0
    // and 1. unsigned long enters exactly: mean 2^53, deviations 1 and 1.
    const unsigned long long below = (1ull << 53) - 1;
    EXPECT_EQ(tensorOf<unsigned long long>({odd, below}).std(), 0.5);
    EXPECT_EQ(tensorOf<unsigned long>({odd, below}).std(), 1.0);
}

// A NaN spreads into every result. With -inf the mean is -inf, and -inf minus that mean is a NaN,
// which spreads into the deviation.
TEST(StatsValues, NaNAndInfinityPropagate)
{
    const float inf = std::numeric_limits<float>::infinity();
    const Tensor<float> withNaN = tensorOf<float>({1.0f, std::nanf("")});
    EXPECT_TRUE(std::isnan(withNaN.sum()));
    EXPECT_TRUE(std::isnan(withNaN.sum(true)));
    EXPECT_TRUE(std::isnan(withNaN.std()));
    const Tensor<float> withInf = tensorOf<float>({1.0f, -inf});
    EXPECT_EQ(withInf.sum(), -inf);
    EXPECT_EQ(withInf.sum(true), inf);
    EXPECT_TRUE(std::isnan(withInf.std()));
}

// References by the definition: one running long double sum from element 0,
// the mean and the deviations taken in long double from it, each result
// rounded to double once.
template <class T>
long double sequentialSum(const std::vector<T>& values, bool valAbs)
{
    // Each element is widened to long double before fabs, and the elements are added in index
    // order from element 0.
    long double total = 0;
    for (const T& x : values)
        total += valAbs ? std::fabs(static_cast<long double>(x)) : static_cast<long double>(x);
    return total;
}

template <class T>
long double sequentialMean(const std::vector<T>& values, bool valAbs)
{
    return sequentialSum(values, valAbs) / static_cast<long double>(values.size());
}

template <class T>
double sequentialDeviation(const std::vector<T>& values)
{
    // The deviations use the long double mean unrounded. x - mean widens x, and the mean of
    // squares is rooted in long double and rounded to double only on return.
    const long double mean = sequentialMean(values, false);
    long double squares = 0;
    for (const T& x : values)
        squares += (x - mean) * (x - mean);
    return static_cast<double>(std::sqrt(squares / values.size()));
}

// Random values of both signs whose magnitudes span 2^-20 to 2^20.
template <class T>
std::vector<T> mixedMagnitudes(std::size_t n, unsigned seed)
{
    // The low bit of one draw picks the sign. A mantissa in [1, 2) times 2^-20 to 2^20 gives
    // magnitudes from 2^-20 up to below 2^21. The cast to T rounds them for float.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::vector<T> values(n);
    for (T& x : values)
        x = static_cast<T>((random() & 1 ? -1 : 1) * std::ldexp(mantissa(random), exponent(random)));
    return values;
}

template <class T>
class StatsAccuracy : public ::testing::Test {};
using FloatingTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StatsAccuracy, FloatingTypes);

TYPED_TEST(StatsAccuracy, FloatingSumsAreTheSequentialExtendedSum)
{
    using T = TypeParam;
    // Each count seeds its own values. The exact equality below ties every result to a single
    // running sum in index order.
    for (std::size_t n : {100001u, 1000000u}) {
        const std::vector<T> values = mixedMagnitudes<T>(n, static_cast<unsigned>(n));
        const Tensor<T> t = tensorOf(values);
        for (bool valAbs : {false, true}) {
            EXPECT_EQ(t.sum(valAbs), static_cast<double>(sequentialSum(values, valAbs)));
            EXPECT_EQ(t.mean(valAbs), static_cast<double>(sequentialMean(values, valAbs)));
        }
        EXPECT_EQ(t.std(), sequentialDeviation(values));
    }
}

TEST(StatsAccuracy, IntegerSumsAreExact)
{
    std::mt19937 random(7);
    std::vector<int> values(1000003);
    // The 64-bit totals hold the sums of a million 32-bit values exactly. The value is negated in
    // 64 bits so that the int minimum does not overflow.
    std::int64_t total = 0;
    std::uint64_t totalAbs = 0;
    for (int& x : values) {
        // mt19937 yields 32-bit values, and the cast to int gives both signs.
        x = static_cast<int>(random());
        total += x;
        const std::int64_t wide = x;
        totalAbs += static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
    }
    const Tensor<int> t = tensorOf(values);
    EXPECT_EQ(t.sum(), static_cast<double>(total));
    EXPECT_EQ(t.sum(true), static_cast<double>(totalAbs));
    // The mean reference divides the long double total by the count and rounds once.
    EXPECT_EQ(t.mean(), static_cast<double>(static_cast<long double>(total) / values.size()));
}

}  // namespace
