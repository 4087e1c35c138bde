#pragma once
// Conversion between element types: tensor_cast with the per-tensor cache of
// converted blocks, assignment from a tensor of any element type, and
// synchronizeToH.

#include <algorithm>
#include <complex>
#include <cstddef>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "ElementLoops.h"
#include "Tensor.h"

namespace Tarn {

namespace detail {

// The element types tensor_cast converts into: those a float, a half or a
// double converts to implicitly.
template <class T>
constexpr bool isCastTarget = std::is_convertible<float, T>::value
                              || std::is_convertible<half_float::half, T>::value
                              || std::is_convertible<double, T>::value;

// The integer part of x as the integer type T, saturated to T's range: NaN
// gives 0, values below the range T's minimum, values above it T's maximum.
// Everything happens in the floating domain (a select for NaN, a clamp, the
// truncating conversion, a select for the values at or above 2^digits), so the
// conversion itself never leaves T's range and loops over it vectorise.
template <class T, class F>
inline T saturatingTruncate(F x)
{
    // 2^digits, the first value above T's range; a power of two, so exact.
    constexpr F limit = F(2) * static_cast<F>(std::numeric_limits<T>::max() / 2 + 1);
    constexpr F lowest = std::numeric_limits<T>::is_signed ? -limit : F(0);
    // The largest F below limit: its integer part is at most T's maximum.
    constexpr F below = limit * (F(1) - std::numeric_limits<F>::epsilon() / 2);
    F clamped = x == x ? x : F(0);
    clamped = clamped < lowest ? lowest : clamped;
    clamped = clamped > below ? below : clamped;
    const T value = static_cast<T>(clamped);
    return x >= limit ? std::numeric_limits<T>::max() : value;
}

// The value x of a source element type S as the element type T. A half is
// first widened to the float of the same value; a half target takes the
// float of the value (rounded to nearest) and drops the bits a half cannot
// hold. Integer sources keep their low bits in integer targets, floating
// sources saturate there.
template <class T, class S>
inline T convertValue(S x)
{
    if constexpr (std::is_same<S, half_float::half>::value)
        return convertValue<T>(static_cast<float>(x));
    else if constexpr (std::is_same<T, half_float::half>::value)
        return half_float::half(static_cast<float>(x));
    else if constexpr (std::is_same<T, bool>::value)
        return x != 0;
    else if constexpr (std::is_same<T, ComplexDouble>::value)
        return ComplexDouble(static_cast<double>(x), 0.0);
    else if constexpr (std::is_integral<T>::value && std::is_floating_point<S>::value)
        return saturatingTruncate<T>(x);
    else
        return static_cast<T>(x);
}

// Writes the conversions of in[0, count) into out[0, count), 16 an
// iteration, which the vectoriser takes at -O2 as well (there it only takes
// loops whose trip count is a multiple of the vector width). Blocks of 64
// bytes, as the copies take, would lengthen the build of the many
// conversions of the narrow types by about a quarter.
template <class T, class S>
void convertElements(const S* __restrict in, T* __restrict out, std::size_t count)
{
    forEachIndex<16>(count, [in, out](std::size_t i) { out[i] = convertValue<T>(in[i]); });
}

// The same into the bits of a bool block.
template <class S>
void convertElements(const S* in, std::vector<bool>::iterator out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, ++out)
        *out = convertValue<bool>(in[i]);
}

// Where element offset of elements is: a pointer, or for bool an iterator
// over the bits.
template <class T>
T* elementsFrom(std::vector<T>& elements, std::size_t offset)
{
    return elements.data() + offset;
}

inline std::vector<bool>::iterator elementsFrom(std::vector<bool>& elements, std::size_t offset)
{
    return elements.begin() + static_cast<std::ptrdiff_t>(offset);
}

// When source is a Tensor<S> (S other than T), converts its own elements to
// T and writes them where destination(count) says, count being the source's
// element count, and returns true; returns false for any other source.
template <class T, class S, class Destination>
bool convertFrom(const BaseTensor& source, Destination& destination)
{
    if constexpr (std::is_same<T, S>::value) {
        return false;  // answered before the cache is consulted
    }
    else {
        if (&source.getType() != &typeid(S))
            return false;
        const Tensor<S>& tensor = dynamic_cast<const Tensor<S>&>(source);
        const std::vector<S>& in = tensor.checkedElements("tensor_cast()");
        const std::size_t count = tensor.elementCount;
        convertElements(in.data() + tensor.storageOffset, destination(count), count);
        return true;
    }
}

// Tries the source element types that tensor_cast converts from, in order.
template <class T, class... Sources, class Destination>
bool convertFromAny(const BaseTensor& source, Destination& destination)
{
    return (convertFrom<T, Sources>(source, destination) || ...);
}

// Converts the elements of source as convertFrom does; throws
// std::runtime_error for a source of an element type that is not converted.
template <class T, class Destination>
void convertAccepted(const BaseTensor& source, Destination destination)
{
    if (!convertFromAny<T, float, half_float::half, double, signed char, unsigned char, short,
                        unsigned short, int, unsigned int, long long, unsigned long long>(
            source, destination))
        throw std::runtime_error("tensor_cast(): tensor type not supported!");
}

// The entry of source's conversion cache for T. A missing one is created
// with a block of source's element count, pending: nothing is allocated until
// it is used. It writes the cache of a const source (the cache is mutable)
// and takes no lock: the caller keeps other threads off source meanwhile.
template <class T>
const std::shared_ptr<BaseDataTensor>& cacheEntry(const BaseTensor& source)
{
    auto entry = source.conversionCache.find(&typeid(T));
    if (entry == source.conversionCache.end() || !entry->second) {
        std::shared_ptr<BaseDataTensor> created =
            std::make_shared<DataTensor<T>>(source.elementCount);
        entry = source.conversionCache.insert_or_assign(&typeid(T), std::move(created)).first;
    }
    return entry->second;
}

// A shallow copy of source when it is a Tensor<T>; std::bad_cast when its
// element type says T but it is not one.
template <class T>
Tensor<T> sameTypeCopy(const BaseTensor& source)
{
    return Tensor<T>(dynamic_cast<const Tensor<T>&>(source));
}

}  // namespace detail

// Although source is const, a cast to another element type writes it: the
// first call for T adds the cache entry, and every call converts into the
// entry's block (applying its pending size first), which all the results of
// casting source to T share, so each call rewrites their elements. No lock
// is taken: while a thread casts from a source, no other thread casts from it
// or uses an earlier result of its casts, unless the caller synchronises.
// Threads that each cast their own copy of a shared tensor need nothing more
// (a copy starts with an empty cache and only reads the shared block).
template <class T, bool Reserved>
typename std::enable_if<std::is_convertible<float, T>::value
                            || std::is_convertible<half_float::half, T>::value
                            || std::is_convertible<double, T>::value,
                        Tensor<T>>::type
tensor_cast(const BaseTensor& source)
{
    if (&source.getType() == &typeid(T))
        return detail::sameTypeCopy<T>(source);

    const std::shared_ptr<DataTensor<T>> block =
        std::dynamic_pointer_cast<DataTensor<T>>(detail::cacheEntry<T>(source));
    if (!block)
        throw std::bad_cast();

    // The block grows to the source's element count when it is shorter.
    detail::convertAccepted<T>(source, [&block](std::size_t count) {
        std::vector<T>& out = block->materialize();
        if (out.size() < count) {
            detail::reserveElements(out, count);
            out.resize(count);
        }
        return detail::elementsFrom(out, 0);
    });
    return Tensor<T>(source.dimensions, block, source.validFlags, 0, source.elementCount,
                     source.sliceSize);
}

namespace detail {

// The tensor of element type T whose elements an assignment from source
// copies: source converted by tensor_cast, or for the element types without
// one a shallow copy of a source of the same type.
template <class T>
Tensor<T> assignmentSource(const BaseTensor& source)
{
    if constexpr (isCastTarget<T>) {
        return tensor_cast<T>(source);
    }
    else {
        if (&source.getType() != &typeid(T))
            throw std::runtime_error("tensor_cast(): tensor type not supported (not assignable)!");
        return sameTypeCopy<T>(source);
    }
}

}  // namespace detail

template <class T>
BaseTensor& Tensor<T>::operator=(const BaseTensor& tensor)
{
    const char* const member = "Tensor<T>::operator=()";
    if (tensor.elementCount > elementCount) {
        std::stringstream message;
        message << member << ": source size (" << tensor.elementCount
                << ") exceeds tensor size (" << elementCount << ")" << std::endl;
        throw std::runtime_error(message.str());
    }
    Elements& elements = checkedElements(member);

    if constexpr (detail::isCastTarget<T>) {
        // When nothing but the source's cache holds its block for T, what the
        // block holds cannot be seen (every cast converts again), so the
        // elements are converted straight into this tensor's. An earlier cast
        // result that shares the block sees the new values: the conversion
        // goes through the block as tensor_cast's does.
        if (&tensor.getType() != &typeid(T)) {
            const std::shared_ptr<BaseDataTensor>& cached = detail::cacheEntry<T>(tensor);
            if (cached.use_count() == 1 && dynamic_cast<DataTensor<T>*>(cached.get()) != nullptr) {
                detail::convertAccepted<T>(tensor, [this, &elements](std::size_t) {
                    return detail::elementsFrom(elements, storageOffset);
                });
                return *this;
            }
        }
    }

    // The same-type assignment checks both ranges again (the conversion may
    // have grown a block) and copies as through a temporary within one block.
    Tensor<T>::operator=(detail::assignmentSource<T>(tensor));
    return *this;
}

template <class T>
void Tensor<T>::synchronizeToH(BaseTensor& tensor) const
{
    // A copy of the dims: tensor may be this tensor itself.
    const std::vector<unsigned int> shape = dimensions;
    tensor.resize(shape);
    tensor.operator=(static_cast<const BaseTensor&>(*this));
}

}  // namespace Tarn
