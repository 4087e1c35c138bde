#pragma once
// Statistics: sum, mean and standard deviation.
//
// All three work on the whole element vector of the tensor's storage block,
// from element 0, whatever the tensor's own offset and size; for a tensor that
// covers its block these are its own elements. Sums run in extended precision
// (long double), one addition after the other from element 0 upward; the
// mean and the deviation are computed from the extended sums, and every
// result is rounded to double once, on return.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Tensor.h"

namespace Tarn {

namespace detail {

// How the statistics read an element of type T. A numeric type gives:
//   value(x)      x in extended precision: what x adds to sum(false) and the
//                 value whose deviation std() takes;
//   absValue(x)   what x adds to sum(true): its exact absolute value.
// Types without a numeric value (vectors, pairs, complex) have numeric false.
template <class T, class Enable = void>
struct StatTraits {
    static constexpr bool numeric = false;
};

// Elem is the type through which an element reaches long double: exactly for
// every type but unsigned long long, whose elements enter rounded to double.
template <class T, class Elem>
struct NumericStatTraits {
    static constexpr bool numeric = true;
    static long double value(T x) { return static_cast<long double>(static_cast<Elem>(x)); }
    static long double absValue(T x) { return std::fabs(value(x)); }
};

template <class T>
struct StatTraits<T, typename std::enable_if<std::is_arithmetic<T>::value>::type>
    : NumericStatTraits<T, typename std::conditional<std::is_same<T, unsigned long long>::value, double, T>::type> {
    // Integers of up to 32 bits (bool counting 0 or 1) are summed in 64-bit
    // integers, in any order: at most 2^32 - 1 elements of magnitude at most
    // 2^32 keep every partial sum below 2^64, exact in long double as well,
    // so the result is that of the running long double sum.
    static constexpr bool exactInInteger = std::is_integral<T>::value && sizeof(T) <= 4;
    using IntegerSum = typename std::conditional<std::is_signed<T>::value, std::int64_t, std::uint64_t>::type;
    static std::uint64_t integerAbs(T x)
    {
        if constexpr (std::is_signed<T>::value)
            return x < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
        else
            return static_cast<std::uint64_t>(x);
    }
};

template <>
struct StatTraits<half_float::half> : NumericStatTraits<half_float::half, float> {
    static constexpr bool exactInInteger = false;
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

// The exact sum of term(seq[i]) for i in [0, n) in the integer type Acc.
// Integer addition is associative, so independent accumulators (which keep
// the loop from waiting on each addition) give the same result.
template <class Acc, class Seq, class Term>
Acc integerSum(const Seq& seq, std::size_t n, Term term)
{
    constexpr std::size_t chains = 4;
    Acc acc[chains] = {};
    std::size_t i = 0;
    for (; i + chains <= n; i += chains) {
#pragma GCC unroll 4
        for (std::size_t k = 0; k < chains; ++k)
            acc[k] += term(seq[i + k]);
    }
    for (; i < n; ++i)
        acc[0] += term(seq[i]);
    return acc[0] + acc[1] + acc[2] + acc[3];
}

// The running long double sum of term(seq[i]), from i = 0 to n - 1.
template <class Seq, class Term>
long double runningSum(const Seq& seq, std::size_t n, Term term)
{
    long double sum = 0.0L;
    for (std::size_t i = 0; i < n; ++i)
        sum += term(seq[i]);
    return sum;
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
        if constexpr (Traits::exactInInteger) {
            using Sum = typename Traits::IntegerSum;
            if (valAbs)
                return static_cast<long double>(
                    integerSum<std::uint64_t>(seq, n, [](T x) { return Traits::integerAbs(x); }));
            return static_cast<long double>(integerSum<Sum>(seq, n, [](T x) { return static_cast<Sum>(x); }));
        }
        else {
            if (valAbs)
                return runningSum(seq, n, [](T x) { return Traits::absValue(x); });
            return runningSum(seq, n, [](T x) { return Traits::value(x); });
        }
    }
}

// sum over the element count, in extended precision; an empty block gives
// 0 / 0, the platform's default NaN.
template <class T>
long double blockMean(const std::vector<T>& elements, bool valAbs)
{
    return blockSum(elements, valAbs) / static_cast<long double>(elements.size());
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
    return static_cast<double>(detail::blockMean(storage->materialize(), valAbs));
}

// The population standard deviation around the extended mean: the
// deviations, their mean and its square root are all taken in extended
// precision, and only the result is rounded to double.
template <class T>
double Tensor<T>::std() const
{
    const Elements& elements = storage->materialize();
    const long double m = detail::blockMean(elements, false);
    long double squares = 0.0L;
    using Traits = detail::StatTraits<T>;
    if constexpr (Traits::numeric) {
        squares = detail::runningSum(detail::indexable(elements), elements.size(), [m](T x) {
            const long double d = Traits::value(x) - m;
            return d * d;
        });
    }
    return static_cast<double>(std::sqrt(squares / static_cast<long double>(elements.size())));
}

}  // namespace Tarn
