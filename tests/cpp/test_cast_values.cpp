// Element values through tensor_cast: a table of cases with literal expected
// values at the edges of every conversion rule, a sweep of every accepted
// source and target pair against a reference conversion in long double, and
// the source element types that are refused.

#include <algorithm>
#include <cmath>
#include <complex>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "TestSupport.h"

using Tarn::BaseTensor;
using Tarn::ComplexDouble;
using Tarn::DataTensor;
using Tarn::Tensor;
using Tarn::tensor_cast;
using namespace TarnTest;

namespace {

using half = half_float::half;
using schar = signed char;
using uchar = unsigned char;
using ushort = unsigned short;
using uint = unsigned int;
using ulong = unsigned long;
using ll = long long;
using ull = unsigned long long;

// Every value of every element type involved is exactly a long double (64-bit
// significand), so the cases are written in it.
using Value = long double;

// Positive infinity in Value; negated as -inf in the cases, and used to build infinite inputs for
// float, double and half sources.
const Value inf = std::numeric_limits<Value>::infinity();
// A quiet NaN in Value; sameValue lets any NaN match it, so the NaN payload a cast produces is
// never compared.
const Value nan = std::numeric_limits<Value>::quiet_NaN();

// ldexp scales 1 by an exact power of two, so pow2(e) is exact in long double for every exponent
// used here, from -30 up to 64.
Value pow2(int exponent) { return std::ldexp(Value(1), exponent); }

// Converts the type's largest value to Value; with a 64-bit significand even unsigned long long's
// 2^64 - 1 stays exact.
template <class T>
Value maxOf() { return static_cast<Value>(std::numeric_limits<T>::max()); }
// Used in this file only with integral types, where numeric_limits::min() is the most negative
// value, such as -2^31 for int.
template <class T>
Value minOf() { return static_cast<Value>(std::numeric_limits<T>::min()); }

// An empty carrier of a type, so that a generic lambda can receive a type as an argument and
// recover it through decltype(tag)::type.
template <class T>
struct Tag {
    using type = T;
};

// Calls f(Tag<T>()) for each of Types, in order.
template <class... Types, class F>
void forEachType(F&& f)
{
    (f(Tag<Types>()), ...);
}

// Calls f(Tag<T>()) for the one T of Types whose type information is type;
// returns whether there was one.
template <class... Types, class F>
bool withType(const std::type_info& type, F&& f)
{
    // Stays false when no listed type matches, which lets callers report an unlisted source or
    // target instead of silently skipping the case.
    bool found = false;
    // The fold visits every listed type and does not stop at the first match; because the listed
    // types are distinct, at most one can match.
    forEachType<Types...>([&](auto tag) {
        // typeid equality is exact, so char does not match signed char and long does not match
        // long long, even where they have the same width.
        if (typeid(typename decltype(tag)::type) == type) {
            found = true;
            f(tag);
        }
    });
    // The caller decides whether a miss fails the test.
    return found;
}

// The eleven element types accepted as cast sources; char, long, unsigned long, bool and complex
// are not among them. The commas expand straight into template argument lists.
#define CAST_SOURCES                                                                        \
    float, half, double, signed char, unsigned char, short, unsigned short, int, unsigned int, \
        long long, unsigned long long
// The sixteen target types; unlike the sources, this list includes bool, char, long, unsigned long
// and the complex type.
#define CAST_TARGETS                                                                          \
    float, double, half, bool, char, signed char, unsigned char, short, unsigned short, int, \
        unsigned int, long, unsigned long, long long, unsigned long long, Tarn::ComplexDouble

// Turns a case literal into a source element; half is built from float, so a value reaches half
// only after being rounded to float.
template <class S>
S fromValue(Value v)
{
    if constexpr (std::is_same<S, half>::value)
        return half(static_cast<float>(v));
    else
        return static_cast<S>(v);
}

// Reads an element back as Value; a complex element gives only its real part, and runCase checks
// the imaginary part separately.
template <class T>
Value toValue(const T& v)
{
    if constexpr (std::is_same<T, half>::value)
        return static_cast<float>(v);
    else if constexpr (std::is_same<T, ComplexDouble>::value)
        return v.real();
    else
        return static_cast<Value>(v);
}

// Equal values with equal signs (so -0 differs from +0); any NaN matches NaN.
bool sameValue(Value a, Value b)
{
    // NaN needs its own branch because NaN compares unequal to everything, including itself.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // -0 == +0 is true, so the sign bits are compared as well; a cast yielding -0 where +0 is
    // expected therefore fails.
    return a == b && std::signbit(a) == std::signbit(b);
}

// Formats a value for failure messages.
std::string show(Value v)
{
    std::ostringstream text;
    // Twenty-one significant digits are enough to tell apart any two distinct long doubles with a
    // 64-bit significand, so values such as 2^53 and 2^53 + 1 print differently.
    text << std::setprecision(21) << v;
    return text.str();
}

// One row of the table: a label, the source and target types, and parallel lists of inputs and
// expected outputs. The type_info objects have static storage, so holding them by reference is
// valid for the whole run.
struct CastCase {
    std::string rule;
    const std::type_info& source;
    const std::type_info& target;
    // Each input must be exactly a value of the source type; runCase rejects the case otherwise.
    std::vector<Value> inputs;
    // One entry per input; an integer result of 0 is compared as +0.
    std::vector<Value> expected;
};

// Casts a tensor of S holding the case's inputs to T and compares every
// element with the expected value (a complex element's imaginary part must
// be +0).
template <class S, class T>
void runCase(const CastCase& c)
{
    // An ASSERT here only returns from runCase, so a malformed case stops itself without stopping
    // the rest of the table.
    ASSERT_EQ(c.inputs.size(), c.expected.size()) << c.rule;
    // Built element by element, so each conversion from the literal can be checked before the cast
    // runs.
    std::vector<S> elements;
    for (Value v : c.inputs) {
        elements.push_back(fromValue<S>(v));
        // The round trip shows that the source really holds the literal; for example, 2.7f passes
        // for float and double sources but would fail for a half source.
        ASSERT_TRUE(sameValue(toValue(elements.back()), v))
            << c.rule << ": input " << show(v) << " is not a value of the source type";
    }
    // The whole input list is cast as one tensor, and the elements are then read back in order.
    const Tensor<T> result = tensor_cast<T>(tensorOf(elements));
    const std::vector<T> out = ownElements(result);
    // The cast must keep the element count.
    ASSERT_EQ(out.size(), c.inputs.size()) << c.rule;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The message names both type_info names, because one rule label, such as "truncation
        // toward zero", covers many source and target pairs.
        EXPECT_TRUE(sameValue(toValue(out[i]), c.expected[i]))
            << c.rule << " (" << typeid(S).name() << " -> " << typeid(T).name() << "): "
            << show(c.inputs[i]) << " gave " << show(toValue(out[i])) << ", expected "
            << show(c.expected[i]);
        // Only complex targets have an imaginary part; comparing it through sameValue against 0.0
        // also rejects -0.
        if constexpr (std::is_same<T, ComplexDouble>::value) {
            EXPECT_TRUE(sameValue(out[i].imag(), 0.0)) << c.rule << ": imaginary part";
        }
    }
}

// Builds every case from literals: first the hand-written rows, then generated truncation, bool,
// half and complex rows for each integer target and floating source.
std::vector<CastCase> castCases()
{
    // 0.1f converted to long double is exactly the float nearest 0.1, which is what a double 0.1
    // must become as a float.
    const Value floatOf01 = 0.1f;  // the float nearest to 0.1
    // The spacing of half values between 1 and 2. For example, 1 + 1.5 * eps10 lies halfway
    // between two halves and must truncate to 1 + eps10 rather than round up.
    const Value eps10 = pow2(-10);
    // Worked examples: int to float maps 2^24 + 1, halfway between 2^24 and 2^24 + 2, to the even
    // 2^24, and maps 2^24 + 3 to 2^24 + 4. int to signed char keeps the low byte, so 300 gives 300
    // - 256 = 44 and 128 gives -128. Floating to integer saturates, so 3e9 into int gives 2^31 - 1
    // and NaN gives 0.
    std::vector<CastCase> cases = {
        // Into float, double, half, bool and complex.
        {"double to float rounds to nearest", typeid(double), typeid(float),
         {0.1, 1e40, -1e40, nan, -0.0L, 1 + pow2(-24), 1 + 3 * pow2(-24)},
         {floatOf01, inf, -inf, nan, -0.0L, 1, 1 + pow2(-22)}},
        {"int to float rounds ties to even", typeid(int), typeid(float),
         {pow2(24) + 1, pow2(24) + 3, -(pow2(24) + 1), maxOf<int>()},
         {pow2(24), pow2(24) + 4, -pow2(24), pow2(31)}},
        {"unsigned int to float", typeid(uint), typeid(float), {maxOf<uint>()}, {pow2(32)}},
        {"unsigned long long to float", typeid(ull), typeid(float),
         {maxOf<ull>(), pow2(63) + 1}, {pow2(64), pow2(63)}},
        {"long long to float", typeid(ll), typeid(float), {minOf<ll>()}, {-pow2(63)}},
        {"half to float is exact", typeid(half), typeid(float),
         {65504, -0.0L, pow2(-24), -inf, nan}, {65504, -0.0L, pow2(-24), -inf, nan}},
        {"unsigned int to double is exact", typeid(uint), typeid(double),
         {maxOf<uint>()}, {maxOf<uint>()}},
        {"long long to double rounds", typeid(ll), typeid(double),
         {pow2(53) + 1, pow2(53) + 3}, {pow2(53), pow2(53) + 4}},
        {"unsigned long long to double rounds", typeid(ull), typeid(double),
         {maxOf<ull>()}, {pow2(64)}},
        {"half to double is exact", typeid(half), typeid(double),
         {65504, -0.0L, 2.5L}, {65504, -0.0L, 2.5L}},
        {"float to half truncates", typeid(float), typeid(half),
         {1 + eps10, 1 + 1.5L * eps10, 65504, 65519, 65536, -pow2(17), 1e-8f, -1e-8f},
         {1 + eps10, 1 + eps10, 65504, 65504, inf, -inf, 0.0L, -0.0L}},
        {"float to half at the subnormal edge", typeid(float), typeid(half),
         {pow2(-24), 1.5L * pow2(-24), pow2(-25), -pow2(-14) * (1 - pow2(-11)), pow2(-14)},
         {pow2(-24), pow2(-24), 0.0L, -(pow2(-14) - pow2(-24)), pow2(-14)}},
        {"float to half keeps signs, infinities and NaN", typeid(float), typeid(half),
         {-0.0L, inf, -inf, nan}, {-0.0L, inf, -inf, nan}},
        {"int to half goes through float", typeid(int), typeid(half),
         {2049, 65535, pow2(17), -2049}, {2048, 65504, inf, -2048}},
        {"double to half rounds to float first", typeid(double), typeid(half),
         {65535.99999999, 65519.9, 65536 - pow2(-30)}, {inf, 65504, inf}},
        {"unsigned long long to half", typeid(ull), typeid(half), {maxOf<ull>()}, {inf}},
        {"float to bool", typeid(float), typeid(bool), {0.0L, -0.0L, 0.5L, nan}, {0, 0, 1, 1}},
        {"double to bool is not narrowed", typeid(double), typeid(bool), {1e-300}, {1}},
        {"half to bool", typeid(half), typeid(bool), {-0.0L, pow2(-24), -inf}, {0, 1, 1}},
        {"int to bool", typeid(int), typeid(bool), {256, 0, -1}, {1, 0, 1}},
        {"unsigned long long to bool tests all bits", typeid(ull), typeid(bool),
         {pow2(32), pow2(63)}, {1, 1}},
        {"unsigned int to complex", typeid(uint), typeid(ComplexDouble),
         {maxOf<uint>()}, {maxOf<uint>()}},
        {"float to complex", typeid(float), typeid(ComplexDouble), {-1.5L, -0.0L}, {-1.5L, -0.0L}},
        {"64-bit integers to complex round to double", typeid(ull), typeid(ComplexDouble),
         {maxOf<ull>()}, {pow2(64)}},
        {"long long to complex", typeid(ll), typeid(ComplexDouble), {pow2(53) + 1}, {pow2(53)}},

        // Integer sources into integer targets keep the low bits.
        {"int to signed char wraps", typeid(int), typeid(schar),
         {300, -1, 128, 255}, {44, -1, -128, -1}},
        {"int to char wraps", typeid(int), typeid(char), {300, -1, 128, 255}, {44, -1, -128, -1}},
        {"unsigned char to signed char", typeid(uchar), typeid(schar), {200}, {-56}},
        {"short to signed char", typeid(short), typeid(schar), {32767}, {-1}},
        {"unsigned short to short", typeid(ushort), typeid(short),
         {65535, 32768}, {-1, -32768}},
        {"unsigned char to short", typeid(uchar), typeid(short), {200}, {200}},
        {"signed char to short", typeid(schar), typeid(short), {-56}, {-56}},
        {"unsigned int to int", typeid(uint), typeid(int), {maxOf<uint>()}, {-1}},
        {"long long to int", typeid(ll), typeid(int), {pow2(32) + 5, -pow2(32) - 1}, {5, -1}},
        {"unsigned short to int", typeid(ushort), typeid(int), {65535}, {65535}},
        {"int to long long", typeid(int), typeid(ll), {-1}, {-1}},
        {"unsigned int to long long", typeid(uint), typeid(ll), {maxOf<uint>()}, {maxOf<uint>()}},
        {"unsigned long long to long long", typeid(ull), typeid(ll), {pow2(63)}, {-pow2(63)}},
        {"int to long (64 bits)", typeid(int), typeid(long), {-1, maxOf<int>()}, {-1, maxOf<int>()}},
        {"unsigned int to long (64 bits)", typeid(uint), typeid(long),
         {maxOf<uint>()}, {maxOf<uint>()}},
        {"long long to long (64 bits)", typeid(ll), typeid(long),
         {pow2(32) + 5, minOf<ll>()}, {pow2(32) + 5, minOf<ll>()}},
        {"unsigned long long to long (64 bits)", typeid(ull), typeid(long),
         {pow2(63)}, {-pow2(63)}},
        {"int to unsigned char wraps", typeid(int), typeid(uchar),
         {300, -1, 255, 256}, {44, 255, 255, 0}},
        {"signed char to unsigned char", typeid(schar), typeid(uchar), {-56}, {200}},
        {"signed char to unsigned short", typeid(schar), typeid(ushort), {-1}, {65535}},
        {"short to unsigned short", typeid(short), typeid(ushort), {-2}, {65534}},
        {"int to unsigned short", typeid(int), typeid(ushort), {65537}, {1}},
        {"short to unsigned int", typeid(short), typeid(uint), {-1}, {maxOf<uint>()}},
        {"unsigned short to unsigned int", typeid(ushort), typeid(uint), {65535}, {65535}},
        {"int to unsigned int", typeid(int), typeid(uint), {-2}, {pow2(32) - 2}},
        {"long long to unsigned int", typeid(ll), typeid(uint), {pow2(32) + 7}, {7}},
        {"short to unsigned long (64 bits)", typeid(short), typeid(ulong), {-1}, {maxOf<ull>()}},
        {"int to unsigned long (64 bits)", typeid(int), typeid(ulong), {-2}, {pow2(64) - 2}},
        {"long long to unsigned long (64 bits)", typeid(ll), typeid(ulong),
         {pow2(32) + 7}, {pow2(32) + 7}},
        {"unsigned int to unsigned long", typeid(uint), typeid(ulong),
         {maxOf<uint>()}, {maxOf<uint>()}},
        {"signed char to unsigned long long", typeid(schar), typeid(ull), {-1}, {maxOf<ull>()}},
        {"int to unsigned long long", typeid(int), typeid(ull), {-2}, {pow2(64) - 2}},
        {"unsigned int to unsigned long long", typeid(uint), typeid(ull),
         {maxOf<uint>()}, {maxOf<uint>()}},
        {"long long to unsigned long long", typeid(ll), typeid(ull), {-1}, {maxOf<ull>()}},

        // Floating sources into integer targets: truncation inside the range.
        {"half to unsigned char", typeid(half), typeid(uchar), {255.875L}, {255}},
        {"float to unsigned char", typeid(float), typeid(uchar), {255.9f}, {255}},
        {"half to unsigned short", typeid(half), typeid(ushort), {65504}, {65504}},
        {"float to unsigned int, upper half", typeid(float), typeid(uint),
         {3 * pow2(30), pow2(32) - 256}, {3 * pow2(30), pow2(32) - 256}},
        {"double to unsigned int", typeid(double), typeid(uint), {pow2(32) - 0.5L}, {pow2(32) - 1}},
        {"float to unsigned long", typeid(float), typeid(ulong),
         {3 * pow2(30), pow2(32) - 256}, {3 * pow2(30), pow2(32) - 256}},
        {"double to unsigned long long, upper half", typeid(double), typeid(ull),
         {pow2(63), pow2(64) - 2048}, {pow2(63), pow2(64) - 2048}},
        {"float to unsigned long long", typeid(float), typeid(ull),
         {pow2(64) - pow2(40)}, {pow2(64) - pow2(40)}},
        {"double to long long", typeid(double), typeid(ll),
         {1e15L + 0.5L, pow2(63) - 1024, -pow2(63)}, {1e15L, pow2(63) - 1024, -pow2(63)}},
        {"float to long long", typeid(float), typeid(ll),
         {pow2(63) - pow2(39), -pow2(63)}, {pow2(63) - pow2(39), -pow2(63)}},
        {"double to int at the range ends", typeid(double), typeid(int),
         {2147483647.9, -2147483648.9}, {maxOf<int>(), minOf<int>()}},
        {"float to int below 2^31", typeid(float), typeid(int),
         {pow2(31) - 128, -pow2(31)}, {pow2(31) - 128, -pow2(31)}},

        // Floating sources outside an integer target's range saturate, NaN gives 0.
        {"float to int saturates", typeid(float), typeid(int),
         {nan, inf, -inf, 3e9, -3e9, pow2(31)},
         {0, maxOf<int>(), minOf<int>(), maxOf<int>(), minOf<int>(), maxOf<int>()}},
        {"double to int saturates", typeid(double), typeid(int),
         {pow2(31), -pow2(31) - 1, nan}, {maxOf<int>(), minOf<int>(), 0}},
        {"double to signed char saturates", typeid(double), typeid(schar),
         {300.5, -300.5, 127.9, -128.9, -129}, {127, -128, 127, -128, -128}},
        {"double to char saturates", typeid(double), typeid(char),
         {300.5, -300.5, nan}, {127, -128, 0}},
        {"float to short saturates", typeid(float), typeid(short),
         {32768, -32769, inf}, {32767, -32768, 32767}},
        {"float to unsigned char saturates", typeid(float), typeid(uchar),
         {-1.5L, 256, 255.99f, nan, -inf, inf}, {0, 255, 255, 0, 0, 255}},
        {"float to unsigned short saturates", typeid(float), typeid(ushort),
         {65536, 65535.5L, -0.0L, -1}, {65535, 65535, 0, 0}},
        {"float to unsigned int saturates", typeid(float), typeid(uint),
         {pow2(32), -1, nan, inf}, {maxOf<uint>(), 0, 0, maxOf<uint>()}},
        {"double to unsigned int saturates", typeid(double), typeid(uint),
         {pow2(32), -0.9, -1}, {maxOf<uint>(), 0, 0}},
        {"double to long long saturates", typeid(double), typeid(ll),
         {pow2(63), -pow2(63) - 2048, nan, -inf}, {maxOf<ll>(), minOf<ll>(), 0, minOf<ll>()}},
        {"float to long long saturates", typeid(float), typeid(ll),
         {pow2(63), inf}, {maxOf<ll>(), maxOf<ll>()}},
        {"double to unsigned long long saturates", typeid(double), typeid(ull),
         {pow2(64), -1, nan, 1e30}, {maxOf<ull>(), 0, 0, maxOf<ull>()}},
        {"float to long saturates (64 bits)", typeid(float), typeid(long),
         {3e19f, -3e19f, pow2(40)}, {maxOf<long>(), minOf<long>(), pow2(40)}},
        {"double to unsigned long saturates (64 bits)", typeid(double), typeid(ulong),
         {pow2(64), pow2(64) - 2048, -5}, {maxOf<ulong>(), pow2(64) - 2048, 0}},
        {"half to short saturates", typeid(half), typeid(short),
         {65504, -65504, inf, nan}, {32767, -32768, 32767, 0}},
        {"half to signed char saturates", typeid(half), typeid(schar),
         {-inf, 127.5L, -128.5L}, {-128, 127, -128}},
        {"half to int", typeid(half), typeid(int), {65504, -inf, -0.0L}, {65504, minOf<int>(), 0}},
        {"half to unsigned char saturates", typeid(half), typeid(uchar),
         {-1.5L, 256, nan}, {0, 255, 0}},
    };

    // The same truncation of ordinary values in every integer target.
    const std::vector<const std::type_info*> signedTargets = {
        &typeid(char), &typeid(schar), &typeid(short), &typeid(int), &typeid(long), &typeid(ll)};
    // Unsigned integer targets; the signed list just above it also covers char and long, which are
    // targets but never sources.
    const std::vector<const std::type_info*> unsignedTargets = {
        &typeid(uchar), &typeid(ushort), &typeid(uint), &typeid(ulong), &typeid(ull)};
    // For each signed target, the float and double sources get the same rows; -0.5 and -0.0 must
    // both give +0, because an integer has no negative zero.
    for (const std::type_info* target : signedTargets) {
        // Pointers to type_info, because a braced list cannot hold references.
        for (const std::type_info* source : {&typeid(float), &typeid(double)})
            cases.push_back({"truncation toward zero", *source, *target,
                             {2.7f, -2.7f, -0.5L, -0.0L, 100}, {2, -2, 0, 0, 100}});
        // Half gets its own inputs: 2.7f is not a half value, and runCase would reject it as an
        // input.
        cases.push_back({"half truncation toward zero", typeid(half), *target,
                         {2.5L, -1.5L}, {2, -1}});
    }
    // The unsigned rows leave out -2.7, whose truncation -2 is outside the range; saturation is
    // covered by the hand-written rows.
    for (const std::type_info* target : unsignedTargets) {
        for (const std::type_info* source : {&typeid(float), &typeid(double)})
            cases.push_back({"truncation toward zero", *source, *target,
                             {2.7f, -0.5L, -0.0L, 100}, {2, 0, 0, 100}});
        // 0.75 truncates to 0 in every unsigned target.
        cases.push_back({"half truncation toward zero", typeid(half), *target,
                         {2.5L, 0.75L}, {2, 0}});
    }
    // Into the floating targets and bool the same sources keep or test their value.
    for (const std::type_info* source : {&typeid(float), &typeid(double)}) {
        // Only zero of either sign is false; -0.5 is nonzero, so it gives 1.
        cases.push_back({"into bool", *source, typeid(bool), {2.7f, -0.5L, -0.0L, 100}, {1, 1, 0, 1}});
        // Each input is exactly a half value, so it must come through unchanged, including the
        // sign of -0.
        cases.push_back({"into half", *source, typeid(half),
                         {2.5L, -0.5L, -0.0L, 100}, {2.5L, -0.5L, -0.0L, 100}});
        // The real part keeps the value exactly, including -0's sign; runCase requires an
        // imaginary part of +0.
        cases.push_back({"into complex", *source, typeid(ComplexDouble),
                         {2.5L, -0.5L, -0.0L, 100}, {2.5L, -0.5L, -0.0L, 100}});
    }
    // The returned vector is rebuilt on each call.
    return cases;
}

// Runs every table row through its compile-time source and target types.
TEST(CastValues, CaseTable)
{
    for (const CastCase& c : castCases()) {
        // Adds the rule label to any failure raised inside the nested dispatch.
        SCOPED_TRACE(c.rule);
        // Maps the runtime source type to S and then the target type to T. runCase is instantiated
        // for all 11 × 16 pairs, but each row runs only the one pair it names.
        const bool known = withType<CAST_SOURCES>(c.source, [&](auto source) {
            const bool knownTarget = withType<CAST_TARGETS>(c.target, [&](auto target) {
                runCase<typename decltype(source)::type, typename decltype(target)::type>(c);
            });
            // Reports a row whose target is missing from CAST_TARGETS.
            EXPECT_TRUE(knownTarget) << c.target.name();
        });
        // Reports a row whose source is missing from CAST_SOURCES.
        EXPECT_TRUE(known) << c.source.name();
    }
}

// ---------------------------------------------------------------------------
// Every accepted pair against a reference conversion.

// Landmark values: type limits, powers of two and their neighbours, fractions,
// zeros of both signs, infinities and NaN. Each source type takes those it
// can hold (integers: the integral values in range; floating types: all,
// rounded to the type).
std::vector<Value> landmarks()
{
    // Fixed landmarks, including half's largest value 65504, values just above it, and long double
    // values far beyond float's range.
    std::vector<Value> values = {0.0L, -0.0L, 0.5L, -0.5L, 0.75L, 2.7L, -2.7L, 1e-8L, 1e-300L,
                                 255.875L, 65504, 65519, 65535.5L, 65536, 1e15L + 0.5L,
                                 pow2(-24), pow2(-25), inf, -inf, nan, 1e30L, -1e30L, 1e40L};
    // For each exponent e this adds ±(2^e - 1), ±2^e and ±(2^e + 1); e = 7 gives ±127, ±128 and
    // ±129, the values around the signed char limits.
    for (int e : {7, 8, 15, 16, 24, 31, 32, 53, 63, 64}) {
        for (Value d : {-1, 0, 1})
            for (Value sign : {1, -1})
                values.push_back(sign * (pow2(e) + d));
    }
    // Each value and its negation, around unsigned and 64-bit integer limits and just inside the
    // floating-to-integer ranges.
    for (Value v : {127.9L, 255.9L, 300.0L, 300.5L, 3e9L, 3 * pow2(30), pow2(32) - 256,
                    pow2(32) - 0.5L, pow2(63) - 1024, pow2(64) - 2048, pow2(64) - pow2(40)}) {
        values.push_back(v);
        values.push_back(-v);
    }
    // Some values appear more than once, for example 65536 and 2^16; a duplicate is simply checked
    // again.
    return values;
}

// Picks the landmarks that source type S can hold, in landmark order.
template <class S>
std::vector<S> landmarksOf()
{
    std::vector<S> out;
    for (Value v : landmarks()) {
        // NaN fails v == trunc(v), and infinities fail the range test, so integer sources receive
        // only finite integral values.
        if constexpr (std::is_integral<S>::value) {
            if (v == std::trunc(v) && v >= minOf<S>() && v <= maxOf<S>())
                out.push_back(static_cast<S>(v));
        }
        else if constexpr (std::is_same<S, half>::value) {
            // Every landmark goes into half through float, with no range filter.
            out.push_back(half(static_cast<float>(v)));
        }
        else {
            // long double beyond the range of S is left out rather than
            // relying on the narrowing (infinities are in the list).
            if (std::isnan(v) || std::isinf(v) || std::fabs(v) <= std::numeric_limits<S>::max())
                out.push_back(static_cast<S>(v));
        }
    }
    // Every source receives at least the zeros and small integers, so no source's list is empty.
    return out;
}

// The conversion as a reference: long double arithmetic, each rule written
// from its definition.
template <class T, class S>
Value referenceConversion(S s)
{
    // The exact source value; every branch below works from it, except the integer-to-integer
    // branch, which reads s directly.
    const Value x = toValue(s);
    // NaN != 0 is true, so NaN gives true, matching the "float to bool" row.
    if constexpr (std::is_same<T, bool>::value) {
        return x != 0;
    }
    else if constexpr (std::is_same<T, half>::value) {
        // Rounds to float first and then to half, which is why a double just below 65536 can still
        // end up infinite.
        return static_cast<float>(half(static_cast<float>(x)));
    }
    else if constexpr (std::is_same<T, ComplexDouble>::value) {
        // The real part is rounded to double; for example, unsigned long long's 2^64 - 1 becomes
        // 2^64.
        return static_cast<double>(x);
    }
    else if constexpr (std::is_floating_point<T>::value) {
        // A direct narrowing from the exact long double value.
        return static_cast<T>(x);
    }
    else if constexpr (std::is_integral<S>::value) {
        // The source value modulo 2^N, read as a signed N-bit value when T is signed.
        const int bits = std::numeric_limits<T>::digits + std::numeric_limits<T>::is_signed;
        // Converting to unsigned long long wraps modulo 2^64, so a signed -1 becomes all ones
        // before masking.
        unsigned long long low = static_cast<unsigned long long>(s);
        // The mask is applied only below 64 bits, because shifting 1ull by 64 is undefined.
        if (bits < 64)
            low &= (1ull << bits) - 1;
        // Exact, because low fits in 64 bits.
        Value v = static_cast<Value>(low);
        // Reads the low bits as two's complement. Into signed char (8 bits), 255 is above 127, so
        // it becomes 255 - 256 = -1.
        if (std::numeric_limits<T>::is_signed && v > maxOf<T>())
            v -= pow2(bits);
        return v;
    }
    else {
        // NaN gives 0 in every integer target.
        if (std::isnan(x))
            return 0;
        // trunc(-0.5) is -0, and adding +0 turns it into +0.
        const Value t = std::trunc(x) + Value(0);  // an integer has no -0
        // Clamps to the target's limits; for example, -3e9 into int gives -2^31, and +inf into
        // unsigned char gives 255.
        return t < minOf<T>() ? minOf<T>() : t > maxOf<T>() ? maxOf<T>() : t;
    }
}

// An empty fixture; the typed suite instantiates each test once per target type in CAST_TARGETS.
template <class T>
class CastSweep : public ::testing::Test {};
using CastTargetTypes = ::testing::Types<CAST_TARGETS>;
// Registers the sixteen target types with the fixture.
TYPED_TEST_SUITE(CastSweep, CastTargetTypes);

// Checks the cast of every source's landmarks into target T, element by element, against
// referenceConversion.
TYPED_TEST(CastSweep, EveryAcceptedSourceMatchesTheReference)
{
    using T = TypeParam;
    // For T, every source in CAST_SOURCES is visited at compile time.
    forEachType<CAST_SOURCES>([](auto tag) {
        using S = typename decltype(tag)::type;
        // A cast to the element's own type is left out of the sweep.
        if constexpr (!std::is_same<S, T>::value) {
            // Only values that S holds, so the reference starts from the same element the cast
            // receives.
            const std::vector<S> values = landmarksOf<S>();
            const std::vector<T> out = ownElements(tensor_cast<T>(tensorOf(values)));
            // An ASSERT inside the lambda returns from the lambda only.
            ASSERT_EQ(out.size(), values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                // The reference is computed a second time only to print it in the message.
                EXPECT_TRUE(sameValue(toValue(out[i]), referenceConversion<T>(values[i])))
                    << typeid(S).name() << " -> " << typeid(T).name() << ": "
                    << show(toValue(values[i])) << " gave " << show(toValue(out[i]))
                    << ", reference " << show(referenceConversion<T>(values[i]));
            }
        }
    });
}

// The converted values of a tensor of the elements values, through a fresh
// source's cast.
template <class T, class S>
std::vector<T> castValues(const std::vector<S>& values)
{
    // Builds a new tensor from the values on every call, so the expected result does not depend on
    // any existing cache.
    return ownElements(tensor_cast<T>(tensorOf(values)));
}

// Compares two element lists through sameValue, so signed zeros and NaNs are matched the same way
// as everywhere else in the file.
template <class T>
void expectSameValues(const std::vector<T>& got, const std::vector<T>& expected, const char* what)
{
    // A size mismatch stops the comparison before any elements are indexed.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(sameValue(toValue(got[i]), toValue(expected[i])))
            << what << ", element " << i << ": " << show(toValue(got[i])) << " instead of "
            << show(toValue(expected[i]));
}

// Assignment from another element type gives the values of the cast both
// ways it works: straight into the destination when nothing but the source's
// cache holds the cached block (the cache then gets a pending entry, nothing
// allocated), and through the block when an earlier cast result shares it,
// which then sees the new values too.
TYPED_TEST(CastSweep, AssignmentGivesTheCastValuesBothWays)
{
    using T = TypeParam;
    // Pairs each source type with target T and checks both assignment paths.
    forEachType<CAST_SOURCES>([](auto tag) {
        using S = typename decltype(tag)::type;
        if constexpr (!std::is_same<S, T>::value) {
            SCOPED_TRACE(std::string(typeid(S).name()) + " -> " + typeid(T).name());
            // Not const, because the values are reversed later, in step with the source tensor.
            std::vector<S> values = landmarksOf<S>();
            // The element count, used as the tensor shape.
            const auto count = static_cast<unsigned int>(values.size());
            Tensor<S> source({count}, values);

            // Two rows of count elements, all equal to one sample value, so the row left untouched
            // can be checked afterwards.
            Tensor<T> whole({count, 2}, sample<T>(7));
            // Writes to second land in whole's storage.
            Tensor<T> second = whole[1];  // at offset count of the block
            // The cast to BaseTensor& makes the call use BaseTensor's assignment, so the source
            // tensor is taken as a BaseTensor.
            static_cast<BaseTensor&>(second) = source;
            // The straight path must produce the same values as a fresh cast.
            expectSameValues(ownElements(second), castValues<T>(values), "straight");
            // The assignment must not reach the first row of the shared block.
            expectSameValues(ownElements(whole[0]), std::vector<T>(count, sample<T>(7)), "untouched");
            // A plain pointer: a shared one would be a second owner of the
            // block, and every assignment below would go through it.
            const auto* block =
                dynamic_cast<const DataTensor<T>*>(source.conversionCache.at(&typeid(T)).get());
            // at() throws if the cache has no entry for T; the check here also requires that entry
            // to be a DataTensor<T>.
            ASSERT_NE(block, nullptr);
            // The cache entry records the element count but holds no elements.
            EXPECT_EQ(block->pendingSize, count);
            EXPECT_TRUE(block->elements.empty());

            // earlier now shares the cached block, which makes the next assignment go through that
            // block.
            const Tensor<T> earlier = tensor_cast<T>(source);
            // Changes the source's values in place, so that stale cached values would show up as a
            // mismatch.
            std::reverse(source.begin(), source.end());
            // Keeps the expected values aligned with the reversed source.
            std::reverse(values.begin(), values.end());
            Tensor<T> destination({count}, sample<T>(7));
            // This time the values pass through the shared block before reaching the destination.
            static_cast<BaseTensor&>(destination) = source;
            expectSameValues(ownElements(destination), castValues<T>(values), "through the block");
            // The earlier result sees the new values through the block it shares.
            expectSameValues(ownElements(earlier), castValues<T>(values), "earlier cast result");
            // The cache still holds the very block that earlier uses.
            EXPECT_EQ(earlier.storage, source.conversionCache.at(&typeid(T)));
        }
    });
}

// Sources are accepted by their own element type and by the eleven numeric
// types other than char and long; everything else is refused with one message,
// leaving an unfilled block for the target in the source's cache.
TYPED_TEST(CastSweep, RefusedSourcesThrowAndLeaveOneUnfilledEntry)
{
    using T = TypeParam;
    // Visits every element type the library knows, not just the cast sources, and checks whether T
    // accepts each one.
    forEachType<TARN_ELEMENT_TYPE_LIST>([](auto tag) {
        using S = typename decltype(tag)::type;
        // The element's own type is always accepted.
        bool accepted = std::is_same<S, T>::value;
        forEachType<CAST_SOURCES>([&](auto other) {
            // Otherwise S is accepted only when it appears in CAST_SOURCES.
            accepted = accepted || std::is_same<S, typename decltype(other)::type>::value;
        });
        // Three sample elements, kept so the end of the loop can verify that the source is not
        // altered.
        const Tensor<S> source({3}, samples<S>(0, 3));
        if (accepted) {
            EXPECT_NO_THROW(tensor_cast<T>(source)) << typeid(S).name();
            // Returns from the lambda only; the loop goes on to the next element type.
            return;
        }
        SCOPED_TRACE(std::string(typeid(S).name()) + " -> " + typeid(T).name());
        // A second attempt shows that a repeated refusal neither adds another cache entry nor
        // fills the existing one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            expectThrowWithMessage<std::runtime_error>([&] { tensor_cast<T>(source); },
                                                       "tensor_cast(): tensor type not supported!");
            // Exactly one entry, the one for T; the entry created on the first attempt is reused
            // on the second.
            ASSERT_EQ(source.conversionCache.size(), 1u);
            const auto entry = source.conversionCache.find(&typeid(T));
            ASSERT_NE(entry, source.conversionCache.end());
            const auto block = std::dynamic_pointer_cast<DataTensor<T>>(entry->second);
            ASSERT_TRUE(block);
            // The unfilled block records the source's element count of 3.
            EXPECT_EQ(block->pendingSize, 3u);
            EXPECT_TRUE(block->elements.empty());
        }
        // The refused cast leaves the source's own elements as they were.
        EXPECT_EQ(ownElements(source), samples<S>(0, 3));
    });
}

TEST(CastValues, LongAndIntAreDistinctSources)
{
    // Same widths, different types: int converts into long, long is refused by int.
    const Tensor<int> i({2}, std::vector<int>{-1, 7});
    // int is a source, so this cast is accepted and is cached under long.
    const Tensor<long> l = tensor_cast<long>(i);
    EXPECT_EQ(ownElements(l), (std::vector<long>{-1, 7}));
    // The cache is keyed by the target's type_info, so this entry is distinct from one under long
    // long.
    EXPECT_EQ(i.conversionCache.count(&typeid(long)), 1u);
    // long is not in CAST_SOURCES, so int refuses it even though the two have the same width.
    EXPECT_THROW(tensor_cast<int>(l), std::runtime_error);
    // A one-element tensor holding 5.
    const Tensor<unsigned long> ul({1}, 5ul);
    // unsigned long is refused as a source, just as long is.
    EXPECT_THROW(tensor_cast<unsigned int>(ul), std::runtime_error);
    // A cast to the element's own type shares the source's storage instead of converting.
    EXPECT_EQ(tensor_cast<unsigned long>(ul).storage, ul.storage);
}

}  // namespace
