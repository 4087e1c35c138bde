#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace Tarn {

namespace detail {

// Advises the kernel to back the whole huge pages inside [address,
// address + bytes) with huge pages. Only advice: whether it is taken changes
// no result. Where the platform has no such advice it does nothing.
void adviseHugePages(const void* address, std::size_t bytes);

// Gives elements room for count elements; nothing happens when it has room
// already. The whole huge pages (2 MiB on x86-64) of a new buffer are
// advised before anything touches them: filling it then costs one page fault
// per huge page instead of one per 4 KiB, which on Linux makes a first pass
// over a large new buffer several times faster. Every element vector that may be large is
// allocated through it (or through elementVector and growElements).
template <class T>
void reserveElements(std::vector<T>& elements, std::size_t count)
{
    if (count <= elements.capacity())
        return;
    elements.reserve(count);
    adviseHugePages(elements.data(), count * sizeof(T));
}

// No advice for a bool vector: its packed words are not exposed (and take
// an eighth of the room).
inline void reserveElements(std::vector<bool>& elements, std::size_t count)
{
    elements.reserve(count);
}

// An empty element vector with room for count elements, allocated once.
template <class T>
std::vector<T> elementVector(std::size_t count)
{
    std::vector<T> elements;
    reserveElements(elements, count);
    return elements;
}

// A new element vector holding the count elements from first, allocated once.
template <class T, class Iterator>
std::vector<T> copyElements(Iterator first, std::size_t count)
{
    std::vector<T> elements = elementVector<T>(count);
    elements.insert(elements.end(), first, first + static_cast<std::ptrdiff_t>(count));
    return elements;
}

// Room for count elements, growing geometrically as std::vector does, so
// that repeated growth by a few elements stays linear overall.
template <class T>
void growElements(std::vector<T>& elements, std::size_t count)
{
    if (count > elements.capacity())
        reserveElements(elements, std::max(count, 2 * elements.size()));
}

}  // namespace detail

// Polymorphic base of the storage blocks, so that a conversion cache can hold
// blocks of any element type side by side.
class BaseDataTensor {
public:
    virtual ~BaseDataTensor() {}
};

// The elements of one or more tensors, shared through std::shared_ptr. A block
// made from a count allocates nothing until its elements are first used.
template <class T>
class DataTensor : public BaseDataTensor {
public:
    // Element count the block must have before its elements are next used;
    // 0 when nothing is pending. Only the count constructor sets it (the
    // conversion cache makes its blocks so; tensor_cast applies it before it
    // returns), and every constructor of Tensor allocates at once.
    unsigned int pendingSize;
    // The elements (a bit-packed std::vector<bool> for bool).
    std::vector<T> elements;

    explicit DataTensor(unsigned int size) : pendingSize(size) {}
    explicit DataTensor(const std::vector<T>& values)
        : pendingSize(0), elements(detail::copyElements<T>(values.begin(), values.size()))
    {
    }
    explicit DataTensor(std::vector<T>&& values) noexcept
        : pendingSize(0), elements(std::move(values)) {}

    ~DataTensor() override {}

    // The number of elements the block has, or will have once its pending
    // size is applied; applies nothing.
    std::size_t length() const { return pendingSize != 0 ? pendingSize : elements.size(); }

    // Applies the pending size (new elements value-initialised) and returns
    // the elements. Every access to the elements goes through it, const
    // members of Tensor too: while a size is pending, the first reader writes
    // the block, so a pending block is not read from two threads at once. With
    // nothing pending it writes nothing.
    std::vector<T>& materialize()
    {
        if (pendingSize != 0) {
            detail::growElements(elements, pendingSize);
            elements.resize(pendingSize);
            pendingSize = 0;
        }
        return elements;
    }
};

}  // namespace Tarn
