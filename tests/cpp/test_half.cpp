// Tests for half_float::half: exact widening, truncating narrowing, NaN
// handling, comparison, and the type's identity and layout.

#include "Half.h"

// Imath's own header in the same translation unit: the table declaration in
// Half.h must not clash with it, and both must name the same table.
#include <Imath/half.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {

using half_float::half;

// memcpy reads the float's object representation as a 32-bit pattern without aliasing the two
// types.
std::uint32_t bitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float floatOf(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Independent decoding of a binary16 pattern into the bits of the float it
// denotes: arithmetic for numbers, explicit bit assembly for NaNs.
std::uint32_t referenceDecode(std::uint16_t h) {
    // binary16 layout: the sign is bit 15, the exponent is bits 10 to 14, and the mantissa is the
    // low 10 bits.
    const bool negative = (h & 0x8000u) != 0;
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    float magnitude;
    // An all-ones exponent means infinity when the mantissa is 0, and NaN otherwise.
    if (exponent == 0x1F) {
        if (mantissa != 0)  // NaN: payload moves to the top of the float mantissa
            return (negative ? 0x80000000u : 0u) | 0x7F800000u |
                   (static_cast<std::uint32_t>(mantissa) << 13);
        magnitude = std::numeric_limits<float>::infinity();
    } else if (exponent == 0) {
        // Subnormal halves are mantissa × 2^-24. For example, 0x0001 is 2^-24 and 0x03FF is 1023 ×
        // 2^-24.
        magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    } else {
        // Normal halves are (1024 + m) × 2^(e-25), the same as (1 + m/1024) × 2^(e-15). For
        // 0x3C00, e = 15 and m = 0, giving 1024 × 2^-10 = 1. Every such value is exact in float.
        magnitude = std::ldexp(static_cast<float>(1024 + mantissa), exponent - 25);
    }
    return bitsOf(negative ? -magnitude : magnitude);
}

// Magnitudes of all finite non-negative halves 0x0000..0x7BFF, ascending.
const std::vector<float>& finiteMagnitudes() {
    // Built once on first use. The index equals the half bit pattern, and values ascend because
    // non-negative halves order by bits as by magnitude. The upper_bound below relies on that
    // order.
    static const std::vector<float> table = [] {
        std::vector<float> t;
        for (std::uint32_t h = 0; h <= 0x7BFFu; ++h)
            t.push_back(floatOf(referenceDecode(static_cast<std::uint16_t>(h))));
        return t;
    }();
    return table;
}

// Independent truncating narrowing: the largest half magnitude not above |x|.
std::uint16_t referenceTruncate(float x) {
    const std::uint32_t u = bitsOf(x);
    const std::uint16_t sign = static_cast<std::uint16_t>((u >> 16) & 0x8000u);
    // A NaN keeps its sign and the top ten of its 23 mantissa bits. If none survive the shift,
    // 0x200 is set so the result stays NaN instead of becoming infinity.
    if (std::isnan(x)) {
        std::uint16_t payload = static_cast<std::uint16_t>((u >> 13) & 0x3FFu);
        if (payload == 0) payload = 0x200u;
        return static_cast<std::uint16_t>(sign | 0x7C00u | payload);
    }
    const float a = std::fabs(x);
    // Every magnitude below 65536 truncates to a finite half, at most 65504 (0x7BFF). From 65536
    // upward the result is infinity.
    if (a >= 65536.0f) return static_cast<std::uint16_t>(sign | 0x7C00u);
    const auto& mags = finiteMagnitudes();
    // upper_bound finds the first magnitude above a, so the index before it is the largest one not
    // above a. For 1.5 × 2^-24, entry 2 (2^-23) is the first above, giving 0x0001. Anything below
    // 2^-24 gives 0, a signed zero.
    const auto above = std::upper_bound(mags.begin(), mags.end(), a);
    return static_cast<std::uint16_t>(sign | ((above - mags.begin()) - 1));
}

// ---------------------------------------------------------------- identity

TEST(HalfType, NameAndLayout) {
    EXPECT_STREQ(typeid(half).name(), "N10half_float4halfE");
    static_assert(sizeof(half) == 2, "");
    static_assert(std::is_trivially_copyable<half>::value, "");
    static_assert(std::is_standard_layout<half>::value, "");
    static_assert(!std::is_convertible<float, half>::value, "narrowing to half must be explicit");
    static_assert(std::is_convertible<half, float>::value, "widening to float is implicit");
}

TEST(HalfType, ValueInitialisationIsPositiveZero) {
    // Both brace and parenthesis value-initialisation must produce +0, with all bits clear.
    EXPECT_EQ(half{}.bits(), 0);
    EXPECT_EQ(half().bits(), 0);

    // The count constructor value-initialises each of the 1000 elements.
    const std::vector<half> v(1000);
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](half h) { return h.bits() == 0; }));

    // Value-initialisation over reused storage writes zero bits, not what
    // was there before.
    std::vector<half> reused(1000, half::fromBits(0xFFFFu));
    reused.clear();
    reused.resize(1000);
    EXPECT_TRUE(std::all_of(reused.begin(), reused.end(), [](half h) { return h.bits() == 0; }));
}

TEST(HalfType, DeclaresImathTableCompatibly) {
    // The two declarations are compared by address, so both names must refer to one table object.
    EXPECT_EQ(static_cast<const void*>(half_float::detail::half_to_float_table),
              static_cast<const void*>(imath_half_to_float_table));
}

TEST(HalfType, FromBitsRoundTripsEveryPattern) {
    // Every one of the 65536 patterns, NaNs included, must pass through fromBits and bits()
    // unchanged.
    for (std::uint32_t b = 0; b <= 0xFFFFu; ++b)
        ASSERT_EQ(half::fromBits(static_cast<std::uint16_t>(b)).bits(), b);
}

// ------------------------------------------------------------ half -> float

TEST(HalfWiden, ExactForAllPatterns) {
    for (std::uint32_t b = 0; b <= 0xFFFFu; ++b) {
        // The result is compared bit for bit, so -0 and NaN payloads are checked too, which a
        // float == would miss.
        const float f = half::fromBits(static_cast<std::uint16_t>(b));
        ASSERT_EQ(bitsOf(f), referenceDecode(static_cast<std::uint16_t>(b)))
            << "half bits 0x" << std::hex << b;
    }
}

TEST(HalfWiden, Landmarks) {
    struct Case { std::uint16_t bits; float value; };
    const Case cases[] = {
        {0x3C00u, 1.0f},
        {0xC000u, -2.0f},
        {0x7BFFu, 65504.0f},
        {0x0400u, std::ldexp(1.0f, -14)},
        {0x0001u, std::ldexp(1.0f, -24)},
        {0x03FFu, std::ldexp(1023.0f, -24)},
        {0x7C00u, std::numeric_limits<float>::infinity()},
        {0xFC00u, -std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<float>(half::fromBits(c.bits)), c.value) << std::hex << c.bits;
    }
    EXPECT_EQ(bitsOf(half::fromBits(0x8000u)), 0x80000000u);  // -0 keeps its sign
    // The conversion to float is what mixed expressions go through.
    EXPECT_EQ(half::fromBits(0x3C00u) + 1.0f, 2.0f);
    EXPECT_TRUE(half::fromBits(0x3C00u) < half::fromBits(0x4000u));
}

// ------------------------------------------------------------ float -> half

TEST(HalfNarrow, CaseTable) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* what; float in; std::uint16_t out; };
    // Narrowing truncates toward zero. For example, 1 + 1.5 × 2^-10 lies between 0x3C01 and 0x3C02
    // and gives 0x3C01. Values just below 65536 stay at 0x7BFF, and anything below 2^-24 in
    // magnitude becomes a zero of the same sign.
    const Case cases[] = {
        {"one", 1.0f, 0x3C00u},
        {"1+2^-10 exact", 1.0f + std::ldexp(1.0f, -10), 0x3C01u},
        {"1+1.5*2^-10 truncates", 1.0f + 1.5f * std::ldexp(1.0f, -10), 0x3C01u},
        {"just below 2 truncates", std::nextafter(2.0f, 0.0f), 0x3FFFu},
        {"-1.9999 keeps sign", -std::nextafter(2.0f, 0.0f), 0xBFFFu},
        {"65504 exact", 65504.0f, 0x7BFFu},
        {"65519 truncates", 65519.0f, 0x7BFFu},
        {"65520 truncates", 65520.0f, 0x7BFFu},
        {"65535.99 truncates", 65535.99f, 0x7BFFu},
        {"largest float below 65536", std::nextafter(65536.0f, 0.0f), 0x7BFFu},
        {"-65535.99", -65535.99f, 0xFBFFu},
        {"65536 overflows", 65536.0f, 0x7C00u},
        {"-2^17 overflows", -131072.0f, 0xFC00u},
        {"float max", std::numeric_limits<float>::max(), 0x7C00u},
        {"+inf", inf, 0x7C00u},
        {"-inf", -inf, 0xFC00u},
        {"1e-8 underflows", 1e-8f, 0x0000u},
        {"-1e-8 underflows", -1e-8f, 0x8000u},
        {"just below 2^-24", std::nextafter(std::ldexp(1.0f, -24), 0.0f), 0x0000u},
        {"float denorm min", std::numeric_limits<float>::denorm_min(), 0x0000u},
        {"-float denorm min", -std::numeric_limits<float>::denorm_min(), 0x8000u},
        {"2^-24 smallest subnormal", std::ldexp(1.0f, -24), 0x0001u},
        {"1.5*2^-24 truncates", 1.5f * std::ldexp(1.0f, -24), 0x0001u},
        {"-1.5*2^-24 truncates", -1.5f * std::ldexp(1.0f, -24), 0x8001u},
        {"1023.75*2^-24 truncates", 1023.75f * std::ldexp(1.0f, -24), 0x03FFu},
        {"just below 2^-14", std::nextafter(std::ldexp(1.0f, -14), 0.0f), 0x03FFu},
        {"2^-14 smallest normal", std::ldexp(1.0f, -14), 0x0400u},
        {"+0", 0.0f, 0x0000u},
        {"-0", -0.0f, 0x8000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(half(c.in).bits(), c.out) << c.what << std::hex << ": got 0x" << half(c.in).bits();
    }
}

TEST(HalfNarrow, NaNStaysNaN) {
    struct Case { const char* what; std::uint32_t in; std::uint16_t out; };
    // The payload is the float mantissa shifted right by 13. 0x7FC00000 gives 0x200, so 0x7E00.
    // Payloads held only in the low 13 bits vanish, and the 0x200 default applies.
    const Case cases[] = {
        {"default quiet NaN", 0x7FC00000u, 0x7E00u},
        {"negative quiet NaN", 0xFFC00000u, 0xFE00u},
        {"quiet NaN with payload", 0x7FC02000u | (0x155u << 13), 0x7E00u | 0x155u},
        {"payload in top ten bits kept", 0x7F800000u | (0x001u << 13), 0x7C01u},
        {"signalling, high payload kept", 0xFF800000u | (0x0ABu << 13), 0xFCABu},
        {"signalling, low bit only", 0x7F800001u, 0x7E00u},
        {"signalling, low bits only, negative", 0xFF801FFFu, 0xFE00u},
        {"quiet bit plus low bits", 0x7FC00001u, 0x7E00u},
        {"all mantissa bits", 0x7FFFFFFFu, 0x7FFFu},
    };
    for (const Case& c : cases) {
        const half h(floatOf(c.in));
        EXPECT_EQ(h.bits(), c.out) << c.what << std::hex << ": got 0x" << h.bits();
        // Widening the result must still give a NaN, so no case may collapse to infinity.
        EXPECT_TRUE(std::isnan(static_cast<float>(h))) << c.what;
    }
}

// For every finite half value: the value itself, the floats on either side
// of it, the midpoint to the next half up in magnitude and the float just
// below that next half. These are the truncation boundaries of all halves.
TEST(HalfNarrow, MatchesReferenceAroundEveryHalf) {
    for (std::uint32_t b = 0; b <= 0xFFFFu; ++b) {
        const std::uint16_t mag = static_cast<std::uint16_t>(b & 0x7FFFu);
        if (mag >= 0x7C00u) continue;  // infinities and NaNs are in the tables
        const float sign = (b & 0x8000u) ? -1.0f : 1.0f;
        const float f = floatOf(referenceDecode(static_cast<std::uint16_t>(b)));
        // For the largest finite half, the next boundary is ±65536, where overflow to infinity
        // starts.
        const float up = mag < 0x7BFFu
                             ? sign * floatOf(referenceDecode(static_cast<std::uint16_t>(mag + 1)))
                             : sign * 65536.0f;
        // Each probe sits on or beside a truncation boundary. The midpoint separates truncation
        // from round-to-nearest. nextafter(f, 0) for f = 0 is 0 itself.
        const float probes[] = {f, std::nextafter(f, 0.0f), std::nextafter(f, up),
                                f + (up - f) * 0.5f, std::nextafter(up, 0.0f)};
        for (float x : probes) {
            ASSERT_EQ(half(x).bits(), referenceTruncate(x))
                << "x=" << x << " (float bits 0x" << std::hex << bitsOf(x) << ")";
        }
    }
}

// A sweep over the whole float bit space, about a million patterns, with a
// stride that is coprime to every field boundary.
TEST(HalfNarrow, MatchesReferenceAcrossFloatSpace) {
    // The counter is 64-bit so that adding the stride after the last 32-bit pattern ends the loop
    // instead of wrapping to a small value.
    const std::uint64_t stride = 4099;
    for (std::uint64_t u = 0; u <= 0xFFFFFFFFull; u += stride) {
        const float x = floatOf(static_cast<std::uint32_t>(u));
        ASSERT_EQ(half(x).bits(), referenceTruncate(x))
            << "float bits 0x" << std::hex << u;
    }
}

TEST(HalfNarrow, RoundTripIsIdentityForEveryPattern) {
    for (std::uint32_t b = 0; b <= 0xFFFFu; ++b) {
        const half h = half::fromBits(static_cast<std::uint16_t>(b));
        // Widening is exact and puts NaN payloads in the float's top mantissa bits, so narrowing
        // back must restore every pattern, including -0 and NaNs.
        const half back(static_cast<float>(h));
        ASSERT_EQ(back.bits(), b) << std::hex << "half bits 0x" << b;
    }
}

TEST(HalfNarrow, WiderSourcesGoThroughFloat) {
    // A double just below 65536 rounds to the float 65536 first.
    EXPECT_EQ(half(65535.999).bits(), 0x7C00u);
    EXPECT_EQ(half(2049).bits(), 0x6800u);  // int 2049 -> float -> truncated to 2048
    // -3 is exact in float and in half, so only the sign bit distinguishes it from +3.
    EXPECT_EQ(half(-3).bits(), 0xC200u);
}

TEST(HalfNarrow, VectorLoop) {
    std::vector<float> in;
    for (std::uint32_t b = 0; b <= 0xFFFFu; ++b)
        in.push_back(floatOf(referenceDecode(static_cast<std::uint16_t>(b))));
    std::vector<half> out(in.size());
    // Narrowing element by element through std::transform must match the single-value results for
    // all 65536 decoded patterns.
    std::transform(in.begin(), in.end(), out.begin(), [](float f) { return half(f); });
    for (std::uint32_t b = 0; b <= 0xFFFFu; ++b) ASSERT_EQ(out[b].bits(), b);
}

// --------------------------------------------------------------- comparison

TEST(HalfCompare, Table) {
    const half pz = half::fromBits(0x0000u), nz = half::fromBits(0x8000u);
    const half one = half::fromBits(0x3C00u), two = half::fromBits(0x4000u);
    const half inf = half::fromBits(0x7C00u), ninf = half::fromBits(0xFC00u);
    const half qnan = half::fromBits(0x7E00u), snan = half::fromBits(0x7C01u);
    const half tiny = half::fromBits(0x0001u), ntiny = half::fromBits(0x8001u);
    struct Case { half a, b; bool equal; };
    // The two zeros compare equal. A NaN, quiet or signalling, is unequal to everything, itself
    // included. The smallest subnormals of opposite sign differ.
    const Case cases[] = {
        {pz, nz, true},      {nz, pz, true},     {one, one, true},   {one, two, false},
        {inf, inf, true},    {inf, ninf, false}, {tiny, ntiny, false}, {tiny, pz, false},
        {qnan, qnan, false}, {snan, snan, false}, {qnan, one, false}, {inf, qnan, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << std::hex << c.a.bits() << " == " << c.b.bits();
        EXPECT_EQ(c.a != c.b, !c.equal) << std::hex << c.a.bits() << " != " << c.b.bits();
    }
}

TEST(HalfCompare, AgreesWithFloatComparison) {
    // The partners cover both zeros, the smallest subnormal, ±1, the largest finite value, both
    // infinities and two NaNs.
    const std::uint16_t others[] = {0x0000u, 0x8000u, 0x0001u, 0x3C00u, 0xBC00u,
                                    0x7BFFu, 0x7C00u, 0xFC00u, 0x7E00u, 0xFD01u};
    for (std::uint32_t b = 0; b <= 0xFFFFu; ++b) {
        const half a = half::fromBits(static_cast<std::uint16_t>(b));
        const float fa = a;
        // a == a is false exactly when a is a NaN, matching the widened float.
        ASSERT_EQ(a == a, fa == fa) << std::hex << b;
        ASSERT_EQ(a != a, fa != fa) << std::hex << b;
        for (std::uint16_t o : others) {
            const half c = half::fromBits(o);
            const float fc = c;
            ASSERT_EQ(a == c, fa == fc) << std::hex << b << " vs " << o;
            ASSERT_EQ(a != c, fa != fc) << std::hex << b << " vs " << o;
        }
    }
}

}  // namespace
