#pragma once
// The bulk loops over runs of elements: fills and copies, contiguous or with
// a step. Each visits the elements in index order, one after the other, as a
// plain loop does, so that a run may overlap the one it is copied from.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

#include "DataTensor.h"

namespace Tarn {

namespace detail {

// Elements a bulk loop handles per iteration: a 64-byte cache line of them
// where elements are copied byte for byte, one otherwise. The compiler
// unrolls such a block fully (as several vector stores where the elements are
// contiguous): a one-element loop is bound by how fast the core issues its
// iterations, which depends on where the linker puts its code and on whether
// another thread shares the core; four stores and more an iteration keep pace
// with memory in either case.
template <class T>
constexpr std::size_t blockLength = std::is_trivially_copyable<T>::value && sizeof(T) < 64 ? 64 / sizeof(T) : 1;

// Calls body(i) for i = 0, 1, ..., count - 1, in that order, block calls an
// iteration.
template <std::size_t block, class Body>
inline void forEachIndex(std::size_t count, Body body)
{
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
#pragma GCC unroll 64
        for (std::size_t j = 0; j < block; ++j)
            body(i + j);
    }
    for (; i < count; ++i)
        body(i);
}

// out[i * step] = value for i < count.
template <class T>
void fillStrided(T* out, std::ptrdiff_t step, std::size_t count, const T value)
{
    if (step == 1)
        forEachIndex<blockLength<T>>(count, [&](std::size_t i) { out[i] = value; });
    else
        forEachIndex<blockLength<T>>(count, [&](std::size_t i) { out[static_cast<std::ptrdiff_t>(i) * step] = value; });
}

// Every element of elements set to value; bool's packed words are filled
// whole.
template <class T>
void fillElements(std::vector<T>& elements, std::size_t offset, std::size_t count, const T& value)
{
    fillStrided(elements.data() + offset, 1, count, value);
}

inline void fillElements(std::vector<bool>& elements, std::size_t offset, std::size_t count, bool value)
{
    const auto first = elements.begin() + static_cast<std::ptrdiff_t>(offset);
    std::fill(first, first + static_cast<std::ptrdiff_t>(count), value);
}

// out[i * step] = in[i] for i < count, in that order: each element is read
// just before its write, so in and the elements written may overlap (a run
// copied onto itself with a step reads what earlier writes left). The step
// stays a run-time value: fixed, it lets the compiler load several elements
// at once and store each from a shuffle, more instructions an element than
// this plain copy, which then falls behind on a core another thread shares.
template <class T>
void assignStrided(T* out, std::ptrdiff_t step, const T* in, std::size_t count)
{
    forEachIndex<blockLength<T>>(count, [&](std::size_t i) { out[static_cast<std::ptrdiff_t>(i) * step] = in[i]; });
}

// Random-access iterator over first[i * step], i = 0, 1, ...: a step fixed at
// compile time (Step != 0) lets the compiler copy several elements per
// instruction (vector loads and shuffles), Step 0 takes the step given at run
// time. It moves an index, not a pointer, so that its end forms no pointer
// outside the elements.
template <class T, std::ptrdiff_t Step = 0>
class StridedIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    StridedIterator(const T* first, difference_type step, difference_type index = 0)
        : first(first), runtimeStep(step), index(index)
    {
    }

    reference operator*() const { return first[index * step()]; }
    reference operator[](difference_type n) const { return first[(index + n) * step()]; }
    StridedIterator& operator++() { ++index; return *this; }
    StridedIterator operator++(int) { StridedIterator old = *this; ++index; return old; }
    StridedIterator& operator--() { --index; return *this; }
    StridedIterator& operator+=(difference_type n) { index += n; return *this; }
    StridedIterator operator+(difference_type n) const { return {first, runtimeStep, index + n}; }
    difference_type operator-(const StridedIterator& other) const { return index - other.index; }
    bool operator==(const StridedIterator& other) const { return index == other.index; }
    bool operator!=(const StridedIterator& other) const { return index != other.index; }
    bool operator<(const StridedIterator& other) const { return index < other.index; }

private:
    difference_type step() const { return Step != 0 ? Step : runtimeStep; }

    const T* first;
    difference_type runtimeStep;
    difference_type index;
};

// A new element vector holding elements[start + i * step] for i < count, any
// step but 0, allocated once at its final size and written once: the range
// insert of copyElements constructs each element in place, with no value
// initialisation first, in one loop whose loads do not depend on each other.
// Step 1 is a bulk copy; the steps of a reversal (-1) and of every other
// element (2) get loops with the step fixed, which the compiler vectorises at
// -O3 (the run-time step stays one element per iteration, bound by memory).
// Nothing is read, and no pointer formed, when count is 0 (start may then lie
// outside the elements).
template <class T>
std::vector<T> copyStrided(const T* elements, std::ptrdiff_t start, std::ptrdiff_t step, std::size_t count)
{
    if (count == 0)
        return {};
    const T* first = elements + start;
    switch (step) {
    case 1:
        return copyElements<T>(first, count);
    case -1:
        return copyElements<T>(StridedIterator<T, -1>(first, step), count);
    case 2:
        return copyElements<T>(StridedIterator<T, 2>(first, step), count);
    default:
        return copyElements<T>(StridedIterator<T>(first, step), count);
    }
}

}  // namespace detail

}  // namespace Tarn
