#pragma once
// Statistics: sum, mean and standard deviation.
//
// All three work on the whole element vector of the tensor's storage block,
// from element 0, whatever the tensor's own offset and size; for a tensor that
// covers its block these are its own elements. Sums are kept in extended
// precision (long double) and rounded to double once, on return; integer
// elements are summed exactly in integer arithmetic.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "Tensor.h"

namespace Tarn {

namespace detail {

// How the statistics read an element of type T. A numeric type gives:
//   Sum, AbsSum   accumulator types of sum(false) and sum(true);
//   term(x)       what x adds to a Sum;
//   absTerm(x)    what x adds to an AbsSum: its exact absolute value;
//   value(x)      x in extended precision, for the deviations of std().
// Types without a numeric value (vectors, pairs, complex) have numeric false.
template <class T, class Enable = void>
struct StatTraits {
    static constexpr bool numeric = false;
};

// Values that are summed in long double: float, double, half, and unsigned
// long long, whose elements enter the sums rounded to double. Elem is the
// type through which an element reaches long double exactly (or, for
// unsigned long long, rounded to nearest).
template <class T, class Elem>
struct FloatingStatTraits {
    static constexpr bool numeric = true;
    using Sum = long double;
    using AbsSum = long double;
    static long double value(T x) { return static_cast<long double>(static_cast<Elem>(x)); }
    static long double term(T x) { return value(x); }
    static long double absTerm(T x) { return std::fabs(value(x)); }
};

template <class T>
struct StatTraits<T, typename std::enable_if<std::is_floating_point<T>::value>::type>
    : FloatingStatTraits<T, T> {};
template <>
struct StatTraits<half_float::half> : FloatingStatTraits<half_float::half, float> {};
template <>
struct StatTraits<unsigned long long> : FloatingStatTraits<unsigned long long, double> {};

// The other integer types (bool counting 0 or 1) are summed exactly: types of
// up to 32 bits in 64-bit integers (at most 2^32 - 1 elements of magnitude at
// most 2^32 cannot overflow them), the 64-bit long, unsigned long and long
// long in 128-bit integers.
template <class T>
struct StatTraits<T, typename std::enable_if<std::is_integral<T>::value
                                             && !std::is_same<T, unsigned long long>::value>::type> {
    static_assert(sizeof(T) <= 8, "integer element wider than 64 bits");
    static constexpr bool numeric = true;
    static constexpr bool narrow = sizeof(T) <= 4;
    using Sum = typename std::conditional<
        narrow,
        typename std::conditional<std::is_signed<T>::value, std::int64_t, std::uint64_t>::type,
        typename std::conditional<std::is_signed<T>::value, __int128, unsigned __int128>::type>::type;
    using AbsSum = typename std::conditional<narrow, std::uint64_t, unsigned __int128>::type;

    static long double value(T x) { return static_cast<long double>(x); }
    static Sum term(T x) { return static_cast<Sum>(x); }
    static AbsSum absTerm(T x)
    {
        if constexpr (std::is_signed<T>::value)
            return x < 0 ? AbsSum(0) - static_cast<AbsSum>(x) : static_cast<AbsSum>(x);
        else
            return static_cast<AbsSum>(x);
    }
};

// Indexable view of an element vector for the loops below: its data pointer,
// or the bit vector itself for bool.
template <class T>
const T* indexable(const std::vector<T>& elements)
{
    return elements.data();
}

inline const std::vector<bool>& indexable(const std::vector<bool>& elements)
{
    return elements;
}

// The sum of term(seq[i]) for i in [0, n), in Acc. Several independent
// accumulators keep the loop from waiting on each addition (long double
// additions have a long latency); their partial sums are added at the end.
template <class Acc, class Seq, class Term>
Acc chainedSum(const Seq& seq, std::size_t n, Term term)
{
    constexpr std::size_t chains = std::is_floating_point<Acc>::value ? 6 : 4;
    Acc acc[chains] = {};
    std::size_t i = 0;
    for (; i + chains <= n; i += chains) {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < chains; ++k)
            acc[k] += term(seq[i + k]);
    }
    for (; i < n; ++i)
        acc[0] += term(seq[i]);
    Acc total = acc[0];
    for (std::size_t k = 1; k < chains; ++k)
        total += acc[k];
    return total;
}

// The sum of the block's elements (or of their absolute values), in extended
// precision; throws the value conversion error for a non-empty block of a type
// without a numeric value.
template <class T>
long double blockSum(const std::vector<T>& elements, bool valAbs)
{
    using Traits = StatTraits<T>;
    if constexpr (!Traits::numeric) {
        if (!elements.empty())
            throwValueConversionError();
        return 0.0L;
    }
    else {
        const auto& seq = indexable(elements);
        const std::size_t n = elements.size();
        if (valAbs)
            return static_cast<long double>(chainedSum<typename Traits::AbsSum>(
                seq, n, [](T x) { return Traits::absTerm(x); }));
        return static_cast<long double>(
            chainedSum<typename Traits::Sum>(seq, n, [](T x) { return Traits::term(x); }));
    }
}

}  // namespace detail

template <class T>
double Tensor<T>::sum(bool valAbs) const
{
    return static_cast<double>(detail::blockSum(storage->materialize(), valAbs));
}

template <class T>
double Tensor<T>::mean(bool valAbs) const
{
    const Elements& elements = storage->materialize();
    const long double total = detail::blockSum(elements, valAbs);
    if (elements.empty())
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(total / static_cast<long double>(elements.size()));
}

template <class T>
double Tensor<T>::std() const
{
    const Elements& elements = storage->materialize();
    const long double total = detail::blockSum(elements, false);
    if (elements.empty())
        return std::numeric_limits<double>::quiet_NaN();
    using Traits = detail::StatTraits<T>;
    if constexpr (Traits::numeric) {
        const long double n = static_cast<long double>(elements.size());
        const long double mean = total / n;
        const long double squares = detail::chainedSum<long double>(
            detail::indexable(elements), elements.size(), [mean](T x) {
                const long double d = Traits::value(x) - mean;
                return d * d;
            });
        return static_cast<double>(std::sqrt(squares / n));
    }
    else {
        return 0.0;  // not reached: blockSum threw for the non-empty block
    }
}

}  // namespace Tarn
