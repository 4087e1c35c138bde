#pragma once
// The binary tensor stream: save and load.
//
// One record per tensor, fields little-endian with nothing between them:
//   dimension count (u32), the dims (u32 each, dims[0] first),
//   element count (u32), then one fixed-width slot per element.
// The slot widths are the same on every platform (StreamSlot below); a
// record names no element type, so it is read back by a tensor of the type
// that wrote it.

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Tensor.h"

namespace Tarn {

namespace detail {

constexpr bool hostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Width bytes of value at p, least significant first.
template <std::size_t Width, class U>
inline void putLittleEndian(unsigned char* p, U value)
{
    static_assert(std::is_unsigned<U>::value && Width <= sizeof(U), "bad field width");
    for (std::size_t k = 0; k < Width; ++k)
        p[k] = static_cast<unsigned char>(value >> (8 * k));
}

template <std::size_t Width, class U>
inline U getLittleEndian(const unsigned char* p)
{
    static_assert(std::is_unsigned<U>::value && Width <= sizeof(U), "bad field width");
    U value = 0;
    for (std::size_t k = 0; k < Width; ++k)
        value |= static_cast<U>(p[k]) << (8 * k);
    return value;
}

// The slot of an element type in the record. Every slot type gives
//   width           bytes per element;
//   bulk            the slot is the element's memory on this machine, so a
//                   run of elements is written and read as one block;
//   checked         save must first test storable(x) for every element;
//   validated       decode can throw (a slot that no element can come from);
//   encode(x, p)    writes the slot of x at p;
//   decode(p)       the element of the slot at p.
template <class T, class Enable = void>
struct StreamSlot;

// The constants of a slot type.
template <std::size_t Width, bool Bulk, bool Checked = false, bool Validated = false>
struct SlotLayout {
    static constexpr std::size_t width = Width;
    static constexpr bool bulk = Bulk;
    static constexpr bool checked = Checked;
    static constexpr bool validated = Validated;
};

// Plain slots of integer and floating types: the value's bits, as Bits, in
// Width bytes.
template <class T, class Bits, std::size_t Width>
struct PlainSlot
    : SlotLayout<Width, hostIsLittleEndian && sizeof(T) == Width && sizeof(Bits) == Width
                            && std::is_trivially_copyable<T>::value> {
    static void encode(const T& x, unsigned char* p)
    {
        Bits bits;
        std::memcpy(&bits, &x, sizeof bits);
        putLittleEndian<Width>(p, bits);
    }
    static T decode(const unsigned char* p)
    {
        const Bits bits = getLittleEndian<Width, Bits>(p);
        T x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
    }
};

// Unsigned integer type of exactly Bytes bytes.
template <std::size_t Bytes>
struct UnsignedOf;
template <> struct UnsignedOf<1> { using type = std::uint8_t; };
template <> struct UnsignedOf<2> { using type = std::uint16_t; };
template <> struct UnsignedOf<4> { using type = std::uint32_t; };
template <> struct UnsignedOf<8> { using type = std::uint64_t; };

template <class T>
struct StreamSlot<T, typename std::enable_if<std::is_floating_point<T>::value>::type>
    : PlainSlot<T, typename UnsignedOf<sizeof(T)>::type, sizeof(T)> {};

template <>
struct StreamSlot<half_float::half> : PlainSlot<half_float::half, std::uint16_t, 2> {};

// Integers: two's complement or unsigned, in as many bytes as the type has,
// except long and unsigned long, which keep the 4-byte slots of the 32-bit
// platform the format was made on. Their save refuses values that do not fit
// in 4 bytes; their load sign- or zero-extends.
template <class T>
constexpr std::size_t integerSlotWidth =
    std::is_same<T, long>::value || std::is_same<T, unsigned long>::value ? 4 : sizeof(T);

template <class T>
struct StreamSlot<T, typename std::enable_if<std::is_integral<T>::value
                                             && !std::is_same<T, bool>::value>::type>
    : SlotLayout<integerSlotWidth<T>, hostIsLittleEndian && integerSlotWidth<T> == sizeof(T),
                 (integerSlotWidth<T> < sizeof(T))> {
    static constexpr std::size_t width = integerSlotWidth<T>;
    using Bits = typename UnsignedOf<width>::type;
    // The integer type of the slot, with T's signedness.
    using Stored = typename std::conditional<std::is_signed<T>::value,
                                             typename std::make_signed<Bits>::type, Bits>::type;

    static bool storable(const T& x)
    {
        if constexpr (std::is_signed<T>::value)
            return x >= std::numeric_limits<Stored>::min() && x <= std::numeric_limits<Stored>::max();
        else
            return x <= std::numeric_limits<Stored>::max();
    }
    static void encode(const T& x, unsigned char* p)
    {
        putLittleEndian<width>(p, static_cast<Bits>(x));
    }
    static T decode(const unsigned char* p)
    {
        return static_cast<T>(static_cast<Stored>(getLittleEndian<width, Bits>(p)));
    }
};

// bool: one byte, 1 or 0; any non-zero byte reads as true.
template <>
struct StreamSlot<bool> : SlotLayout<1, false> {
    static void encode(bool x, unsigned char* p) { *p = x ? 1 : 0; }
    static bool decode(const unsigned char* p) { return *p != 0; }
};

// std::complex<double>: the real part, then the imaginary part, which is also
// its layout in memory (an array of the two parts).
template <>
struct StreamSlot<ComplexDouble>
    : SlotLayout<16, StreamSlot<double>::bulk && sizeof(ComplexDouble) == 16
                         && std::is_trivially_copyable<ComplexDouble>::value> {
    using Part = StreamSlot<double>;

    static void encode(const ComplexDouble& x, unsigned char* p)
    {
        Part::encode(x.real(), p);
        Part::encode(x.imag(), p + Part::width);
    }
    static ComplexDouble decode(const unsigned char* p)
    {
        return ComplexDouble(Part::decode(p), Part::decode(p + Part::width));
    }
};

// Pairs: first, then second, then zero padding up to the pair's size on the
// 32-bit platform, where members of 4 bytes or more are 4-byte aligned. Load
// ignores the padding.
template <class A, class B>
constexpr std::size_t pairSlotWidth()
{
    const std::size_t first = StreamSlot<A>::width, second = StreamSlot<B>::width;
    const std::size_t alignment = std::min<std::size_t>(4, std::max(first, second));
    return (first + second + alignment - 1) / alignment * alignment;
}

template <class A, class B>
struct StreamSlot<std::pair<A, B>> : SlotLayout<pairSlotWidth<A, B>(), false> {
    using First = StreamSlot<A>;
    using Second = StreamSlot<B>;
    static constexpr std::size_t width = pairSlotWidth<A, B>();

    static void encode(const std::pair<A, B>& x, unsigned char* p)
    {
        First::encode(x.first, p);
        Second::encode(x.second, p + First::width);
        std::memset(p + First::width + Second::width, 0, width - First::width - Second::width);
    }
    static std::pair<A, B> decode(const unsigned char* p)
    {
        return std::pair<A, B>(First::decode(p), Second::decode(p + First::width));
    }
};

static_assert(StreamSlot<UCharPair>::width == 2, "pair slot width");
static_assert(StreamSlot<ULongLongCharPair>::width == 12, "pair slot width");
static_assert(StreamSlot<ULongLongIntPair>::width == 12, "pair slot width");

// std::vector<unsigned int>: a 12-byte slot with no room for the contents.
// Only empty elements are stored, as 12 zero bytes; save refuses a non-empty
// element and load refuses a slot that is not all zero.
template <>
struct StreamSlot<UIntVector> : SlotLayout<12, false, true, true> {

    static bool storable(const UIntVector& x) { return x.empty(); }
    static void encode(const UIntVector&, unsigned char* p) { std::memset(p, 0, width); }
    static UIntVector decode(const unsigned char* p)
    {
        for (std::size_t k = 0; k < width; ++k)
            if (p[k] != 0)
                throw std::runtime_error(
                    "Tensor<T>::load(): a std::vector<unsigned int> slot is not all zero");
        return UIntVector();
    }
};

// Writes the element for the message of a refused save.
template <class T>
void describeElement(std::ostream& out, const T& x)
{
    if constexpr (std::is_arithmetic<T>::value)
        out << " (" << x << ")";
    else if constexpr (std::is_same<T, UIntVector>::value)
        out << " (a vector of " << x.size() << " values)";
}

// Slots converted in runs of this many bytes through a buffer on the stack.
constexpr std::size_t streamChunkBytes = 8192;

// Throws unless tensor covers its storage block (offset 0, as many elements
// as the block): only such a tensor is a record's worth of elements. Looks at
// the block's pending size without applying it.
template <class T>
void checkCoversBlock(const Tensor<T>& tensor, const char* member)
{
    const std::size_t blockSize = tensor.storage->length();
    if (tensor.storageOffset != 0 || tensor.elementCount != blockSize) {
        std::stringstream message;
        message << member << ": the tensor (offset " << tensor.storageOffset << ", "
                << tensor.elementCount << " elements) does not cover its storage block ("
                << blockSize << " elements)" << std::endl;
        throw std::runtime_error(message.str());
    }
}

// Throws the error of a record that the stream did not deliver; parts name
// the field.
template <class... Parts>
[[noreturn]] void throwStreamEnded(const Parts&... parts)
{
    std::stringstream message;
    message << "Tensor<T>::load(): the stream ended or failed in ";
    (message << ... << parts);
    message << std::endl;
    throw std::runtime_error(message.str());
}

// Whether count bytes were read into to.
inline bool readBytes(std::istream& stream, void* to, std::size_t count)
{
    return static_cast<bool>(stream.read(static_cast<char*>(to), static_cast<std::streamsize>(count)));
}

// Whether a 32-bit field was read into value.
inline bool readField(std::istream& stream, std::uint32_t& value)
{
    unsigned char bytes[4];
    if (!readBytes(stream, bytes, sizeof bytes))
        return false;
    value = getLittleEndian<4, std::uint32_t>(bytes);
    return true;
}

// Whether the stream promises at least count more bytes: its buffer's
// in_avail() (what a string stream holds, for instance) guarantees that reads
// of that many bytes do not reach the end.
inline bool streamHolds(std::istream& stream, std::size_t count)
{
    std::streambuf* buffer = stream.rdbuf();
    if (buffer == nullptr || !stream.good())
        return false;
    const std::streamsize available = buffer->in_avail();
    return available > 0 && static_cast<std::size_t>(available) >= count;
}

// Reads count slots into to[first], to[first + 1], ...
template <class T>
void readSlots(std::istream& stream, std::vector<T>& to, std::size_t first, std::size_t count)
{
    using Slot = StreamSlot<T>;
    if (count == 0)
        return;
    if constexpr (Slot::bulk) {
        if (!readBytes(stream, to.data() + first, count * Slot::width))
            throwStreamEnded("the elements");
    }
    else {
        constexpr std::size_t run = streamChunkBytes / Slot::width;
        unsigned char buffer[run * Slot::width];
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(run, count - done);
            if (!readBytes(stream, buffer, n * Slot::width))
                throwStreamEnded("the elements");
            for (std::size_t k = 0; k < n; ++k)
                to[first + done + k] = Slot::decode(buffer + k * Slot::width);
            done += n;
        }
    }
}

// count elements read from the stream into a new vector. Unless the stream
// promises all their bytes, the vector grows as the bytes arrive, so that a
// corrupt count in a short stream cannot allocate more than the stream holds.
template <class T>
std::vector<T> readNewElements(std::istream& stream, std::size_t count)
{
    using Slot = StreamSlot<T>;
    std::vector<T> elements;
    if (streamHolds(stream, count * Slot::width)) {
        reserveElements(elements, count);
        elements.resize(count);
        readSlots(stream, elements, 0, count);
        return elements;
    }
    constexpr std::size_t run = (std::size_t(1) << 20) / Slot::width;
    while (elements.size() < count) {
        const std::size_t first = elements.size();
        const std::size_t n = std::min(run, count - first);
        growElements(elements, first + n);
        elements.resize(first + n);
        readSlots(stream, elements, first, n);
    }
    return elements;
}

}  // namespace detail

template <class T>
void Tensor<T>::save(std::ostream& stream) const
{
    using Slot = detail::StreamSlot<T>;
    const char* member = "Tensor<T>::save()";
    detail::checkCoversBlock(*this, member);
    const Elements& elements = storage->materialize();
    const std::size_t count = elements.size();

    if constexpr (Slot::checked) {
        for (std::size_t k = 0; k < count; ++k) {
            if (!Slot::storable(elements[k])) {
                std::stringstream message;
                message << member << ": element " << k;
                detail::describeElement(message, elements[k]);
                message << " does not fit in its " << Slot::width << "-byte slot" << std::endl;
                throw std::runtime_error(message.str());
            }
        }
    }

    std::vector<unsigned char> header(4 * (dimensions.size() + 2));
    detail::putLittleEndian<4>(&header[0], static_cast<std::uint32_t>(dimensions.size()));
    for (std::size_t k = 0; k < dimensions.size(); ++k)
        detail::putLittleEndian<4>(&header[4 * (k + 1)], static_cast<std::uint32_t>(dimensions[k]));
    detail::putLittleEndian<4>(&header[header.size() - 4], static_cast<std::uint32_t>(elementCount));
    stream.write(reinterpret_cast<const char*>(header.data()),
                 static_cast<std::streamsize>(header.size()));

    if constexpr (Slot::bulk) {
        stream.write(reinterpret_cast<const char*>(elements.data()),
                     static_cast<std::streamsize>(count * Slot::width));
    }
    else {
        constexpr std::size_t run = detail::streamChunkBytes / Slot::width;
        unsigned char buffer[run * Slot::width];
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(run, count - done);
            for (std::size_t k = 0; k < n; ++k)
                Slot::encode(elements[done + k], buffer + k * Slot::width);
            stream.write(reinterpret_cast<const char*>(buffer),
                         static_cast<std::streamsize>(n * Slot::width));
            done += n;
        }
    }
}

// The tensor is left exactly as it was when the record is refused or the
// stream ends early: the whole header is checked before anything changes, and
// the elements are read into a new vector first unless the stream promises all
// their bytes (and no slot can be refused). A record of as many elements as
// the tensor has goes into the existing elements (sharers of the block see
// them; the element memory stays); any other record gives the block a new
// element vector of the record's length.
template <class T>
void Tensor<T>::load(std::istream& stream)
{
    using Slot = detail::StreamSlot<T>;
    const char* member = "Tensor<T>::load()";
    detail::checkCoversBlock(*this, member);

    std::uint32_t nbDims = 0;
    if (!detail::readField(stream, nbDims))
        detail::throwStreamEnded("the dimension count");
    // The dims one at a time: a corrupt count cannot allocate more than the
    // stream delivers.
    std::vector<unsigned int> dims;
    for (std::uint32_t k = 0; k < nbDims; ++k) {
        std::uint32_t dim = 0;
        if (!detail::readField(stream, dim))
            detail::throwStreamEnded("dimension ", k, " of ", nbDims);
        dims.push_back(dim);
    }
    detail::NewShape shape(std::move(dims), member);
    std::uint32_t count = 0;
    if (!detail::readField(stream, count))
        detail::throwStreamEnded("the element count");
    if (count != shape.sizes.elementCount)
        throw std::runtime_error("Tensor<T>::load(): mismatch in tensor size!");

    if (count == elementCount) {
        Elements& elements = storage->materialize();
        if (!Slot::validated && detail::streamHolds(stream, std::size_t(count) * Slot::width)) {
            detail::readSlots(stream, elements, 0, count);
        }
        else {
            Elements loaded = detail::readNewElements<T>(stream, count);
            std::move(loaded.begin(), loaded.end(), elements.begin());
        }
    }
    else {
        Elements loaded = detail::readNewElements<T>(stream, count);
        storage->elements.swap(loaded);
        storage->pendingSize = 0;
    }
    shape.commit(*this);
}

}  // namespace Tarn
