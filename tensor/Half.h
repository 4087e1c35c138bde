// IEEE 754 binary16 element type.
//
// half_float::half holds the 16 bits of a binary16 value and nothing else.
// Conversion to float is exact and reads Imath's 65536-entry table, so a
// program using this header links against Imath (-lImath-3_1 or -lImath).
// Conversion from float truncates toward zero (see half(float) below).
// There is no arithmetic of its own: a half converts implicitly to float,
// so expressions such as `h + 1.0f` or `h < g` are evaluated in float.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace half_float {

namespace detail {

// Imath's half-to-float table: 65536 binary32 values indexed by the half's
// bits. Imath declares it as
//     extern "C" const imath_half_uif_t* imath_half_to_float_table;
// with its own union type. Repeating that declaration here would need the
// union type too, and a second definition of it (or a differently typed
// extern "C" declaration) clashes with <Imath/half.h> in any translation
// unit that includes both; including <Imath/half.h> instead would put
// Imath's ::half into every user's global namespace. So the pointer gets a
// name of our own, bound to Imath's symbol by an assembler label: it is the
// same object, invisible to C++ name lookup. Each entry is a union of a
// uint32_t and a float; reading it as float is a plain 4-byte load, which
// keeps NaN payloads intact.
extern const float* half_to_float_table __asm__("imath_half_to_float_table");

} // namespace detail

class half {
public:
    // Value-initialised and default-constructed halves are +0 (bits 0).
    constexpr half() noexcept = default;

    // Truncating conversion from binary32:
    //  - a finite magnitude that is a half value converts exactly;
    //  - other finite magnitudes below 65536 give the neighbouring half
    //    toward zero (surplus mantissa bits are dropped, never rounded up):
    //    [65504, 65536) gives 65504, below 2^-24 gives a zero, and
    //    [2^-24, 2^-14) gives a subnormal;
    //  - a finite magnitude of 65536 or more gives an infinity;
    //  - infinities keep their sign;
    //  - a NaN stays a NaN with the float's sign and its ten highest
    //    mantissa bits; when those are all zero the quiet bit (0x200) is
    //    set, as the bare bits would spell an infinity;
    //  - the sign is always kept, zeros included.
    // Written as selects without calls or tables so that loops over large
    // arrays stay in registers (and can vectorise).
    explicit half(float value) noexcept : bits_(fromFloat(value)) {}

    // Exact: every half value, including subnormals, signed zeros,
    // infinities and NaN payloads, is a float value.
    operator float() const noexcept { return detail::half_to_float_table[bits_]; }

    static constexpr half fromBits(std::uint16_t bits) noexcept { return half(bits, RawBits{}); }
    constexpr std::uint16_t bits() const noexcept { return bits_; }

    // IEEE comparison: +0 == -0, a NaN equals nothing (itself included).
    friend constexpr bool operator==(half a, half b) noexcept {
        return !a.isNaN() && !b.isNaN() &&
               (a.bits_ == b.bits_ || ((a.bits_ | b.bits_) & 0x7FFFu) == 0);
    }
    friend constexpr bool operator!=(half a, half b) noexcept { return !(a == b); }

private:
    struct RawBits {};
    constexpr half(std::uint16_t bits, RawBits) noexcept : bits_(bits) {}

    constexpr bool isNaN() const noexcept { return (bits_ & 0x7FFFu) > 0x7C00u; }

    static std::uint32_t floatBits(float value) noexcept {
        std::uint32_t u;
        std::memcpy(&u, &value, sizeof u);
        return u;
    }

    static std::uint16_t fromFloat(float value) noexcept {
        const std::uint32_t f = floatBits(value);
        const std::uint32_t sign = (f >> 16) & 0x8000u;
        const std::uint32_t mag = f & 0x7FFFFFFFu;

        // Normal halves, [2^-14, 65536): rebias the exponent (127 -> 15)
        // and drop the 13 low mantissa bits.
        const std::uint32_t normal = (mag - 0x38000000u) >> 13;

        // Subnormal halves, [2^-24, 2^-14): the magnitude counted in units
        // of 2^-24, fraction dropped. Scaling by 2^24 is exact, and smaller
        // magnitudes (float subnormals and zero included) give 0. Scaled
        // values of 1024 and more (NaN included) belong to inputs whose
        // result is not selected; they become 0 before the conversion so
        // that it stays in range. A float multiply and a truncating
        // conversion, unlike a shift by a per-value count, vectorise on
        // every x86-64 CPU.
        float magnitude;
        std::memcpy(&magnitude, &mag, sizeof magnitude);
        const float units = magnitude * 16777216.0f;
        const std::uint32_t subnormal = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(units < 1024.0f ? units : 0.0f));

        // NaN: ten highest mantissa bits, quiet bit when none is set.
        const std::uint32_t payload = (mag >> 13) & 0x03FFu;
        const std::uint32_t nan = 0x7C00u | payload | (payload == 0 ? 0x0200u : 0u);

        std::uint32_t r = mag < 0x38800000u ? subnormal : normal;  // below 2^-14
        r = mag >= 0x47800000u ? 0x7C00u : r;                      // 65536 and up, infinity
        r = mag > 0x7F800000u ? nan : r;
        return static_cast<std::uint16_t>(sign | r);
    }

    std::uint16_t bits_ = 0;
};

static_assert(sizeof(half) == 2, "half must be exactly 16 bits");
static_assert(std::is_trivially_copyable<half>::value, "half must be trivially copyable");
static_assert(std::is_standard_layout<half>::value, "half must be standard layout");

} // namespace half_float
