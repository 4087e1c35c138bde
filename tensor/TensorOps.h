#pragma once
// Shape and content changes, fill, swap, assignment, equality, clone and rows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "ElementLoops.h"
#include "Tensor.h"

namespace Tarn {
namespace detail {

// Gives tensor the shape dims once change(elements, count) has brought the
// block's element vector to the shape's element count. The count is checked
// (std::length_error beyond 32 bits) before anything changes, and the dims and
// sizes are committed only after change has succeeded: change must leave the
// vector as it was when it throws, and then the whole tensor is as it was.
template <class T, class Change>
void changeShape(Tensor<T>& tensor, const std::vector<unsigned int>& dims, const char* member,
                 Change change)
{
    NewShape shape(dims, member);  // a copy: dims may be the tensor's own
    change(tensor.storage->materialize(), shape.sizes.elementCount);
    shape.commit(tensor);
}

// Throws std::runtime_error unless the dims of tensor describe no more
// elements than it has (their product, none without dims). Only a tensor made
// by hand with the view constructor can fail it.
inline void checkDimsCoverElements(const BaseTensor& tensor, const char* member)
{
    const std::vector<unsigned int>& dims = tensor.dims();
    if (std::find(dims.begin(), dims.end(), 0u) != dims.end())
        return;
    std::uint64_t product = dims.empty() ? 0 : 1;
    for (unsigned int dim : dims) {
        product *= dim;  // at most 2^32 * 2^32 before the check below stops
        if (product > tensor.size()) {
            std::stringstream message;
            message << member << ": dims (";
            writeDims(message, dims);
            message << ") describe more elements than the tensor's " << tensor.size() << std::endl;
            throw std::runtime_error(message.str());
        }
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Shape and content changes. They work on the block's whole element vector
// from element 0, whatever the tensor's offset in it.

template <class T>
void Tensor<T>::reserve(const std::vector<unsigned int>& dims)
{
    detail::changeShape(*this, dims, "Tensor<T>::reserve()",
                        [](Elements& elements, unsigned int count) {
                            detail::reserveElements(elements, count);
                        });
}

template <class T>
void Tensor<T>::resize(const std::vector<unsigned int>& dims)
{
    detail::changeShape(*this, dims, "Tensor<T>::resize()",
                        [](Elements& elements, unsigned int count) {
                            detail::growElements(elements, count);
                            elements.resize(count);
                        });
}

template <class T>
void Tensor<T>::resize(std::initializer_list<unsigned int> dims, const T& value)
{
    resize(std::vector<unsigned int>(dims), value);
}

template <class T>
void Tensor<T>::resize(const std::vector<unsigned int>& dims, const T& value)
{
    detail::changeShape(*this, dims, "Tensor<T>::resize()",
                        [&value](Elements& elements, unsigned int count) {
                            const T copy(value);  // value may be an element, which growing moves
                            // Growing ahead moves the elements before the copies
                            // are made; where a copy can fail, the vector's own
                            // resize grows it, which keeps them in place then.
                            if constexpr (std::is_nothrow_copy_constructible<T>::value)
                                detail::growElements(elements, count);
                            elements.resize(count, copy);
                        });
}

template <class T>
void Tensor<T>::assign(std::initializer_list<unsigned int> dims, const T& value)
{
    assign(std::vector<unsigned int>(dims), value);
}

template <class T>
void Tensor<T>::assign(const std::vector<unsigned int>& dims, const T& value)
{
    detail::changeShape(*this, dims, "Tensor<T>::assign()",
                        [&value](Elements& elements, unsigned int count) {
                            // Overwriting in place cannot fail when the copies
                            // cannot and no memory is needed; otherwise build the
                            // new elements aside, so that a failure keeps the old.
                            if (std::is_nothrow_copy_assignable<T>::value
                                && std::is_nothrow_copy_constructible<T>::value
                                && count <= elements.capacity()) {
                                elements.assign(count, value);
                            }
                            else {
                                Elements fresh = detail::elementVector<T>(count);
                                fresh.assign(count, value);
                                elements.swap(fresh);
                            }
                        });
}

template <class T>
void Tensor<T>::clear()
{
    // Nothing pending can outlive the clear, so a pending size is dropped
    // instead of being allocated first.
    storage->pendingSize = 0;
    storage->elements.clear();
    dimensions.clear();
    elementCount = 0;
    sliceSize = 0;
}

// ---------------------------------------------------------------------------
// Fill, swap and assignment.

template <class T>
void Tensor<T>::fill(const T& value)
{
    Elements& elements = checkedElements("Tensor<T>::fill()");
    const T copy = value;  // value may be one of the elements
    detail::fillElements(elements, storageOffset, elementCount, copy);
}

template <class T>
void Tensor<T>::swap(Tensor<T>& tensor)
{
    // Applying the pending sizes is the only step that can fail: do it first,
    // so that a failure exchanges nothing.
    Elements& mine = storage->materialize();
    Elements& theirs = tensor.storage->materialize();
    dimensions.swap(tensor.dimensions);
    validFlags->swap(*tensor.validFlags);
    std::swap(elementCount, tensor.elementCount);
    std::swap(sliceSize, tensor.sliceSize);
    conversionCache.swap(tensor.conversionCache);
    mine.swap(theirs);
}

template <class T>
Tensor<T>& Tensor<T>::operator=(const Tensor<T>& tensor)
{
    if (storage == tensor.storage && storageOffset == tensor.storageOffset)
        return *this;
    if (tensor.elementCount > elementCount) {
        std::stringstream message;
        message << "Tensor<T>::operator=(): source holds " << tensor.elementCount
                << " elements, more than the " << elementCount << " of this tensor" << std::endl;
        throw std::runtime_error(message.str());
    }
    Elements& target = checkedElements("Tensor<T>::operator=()");
    const Elements& source = tensor.checkedElements("Tensor<T>::operator=()");
    const const_iterator first = source.begin() + tensor.storageOffset;
    const const_iterator last = first + tensor.elementCount;
    const iterator out = target.begin() + storageOffset;
    // Within one block, copy in the direction that reads every source element
    // before it can be overwritten: the result is that of a copy through a
    // temporary.
    if (storage == tensor.storage && storageOffset > tensor.storageOffset)
        std::copy_backward(first, last, out + tensor.elementCount);
    else
        std::copy(first, last, out);
    return *this;
}

// ---------------------------------------------------------------------------
// Equality and cloning.

template <class T>
bool Tensor<T>::operator==(const Tensor<T>& tensor) const
{
    if (dimensions != tensor.dimensions)
        return false;
    if (storage == tensor.storage && storageOffset == tensor.storageOffset)
        return true;
    if (elementCount != tensor.elementCount)  // only views made by hand differ here
        return false;
    const Elements& theirs = tensor.checkedElements("Tensor<T>::operator==()");
    const Elements& mine = checkedElements("Tensor<T>::operator==()");
    const const_iterator first = mine.begin() + storageOffset;
    return std::equal(first, first + elementCount, theirs.begin() + tensor.storageOffset);
}

template <class T>
bool Tensor<T>::operator!=(const Tensor<T>& tensor) const
{
    return !(*this == tensor);
}

template <class T>
Tensor<T> Tensor<T>::clone() const
{
    const Elements& elements = checkedElements("Tensor<T>::clone()");
    const const_iterator first = elements.begin() + storageOffset;
    auto block = std::make_shared<DataTensor<T>>(detail::copyElements<T>(first, elementCount));
    return Tensor<T>(dimensions, block, validFlags, 0, elementCount, sliceSize);
}

// ---------------------------------------------------------------------------
// Rows: a view along the last dimension, a gathered copy along any other.

template <class T>
Tensor<T> Tensor<T>::rows(unsigned int offset, unsigned int nbRows, int axis)
{
    return static_cast<const Tensor<T>&>(*this).rows(offset, nbRows, axis);
}

template <class T>
Tensor<T> Tensor<T>::rows(unsigned int offset, unsigned int nbRows, int axis) const
{
    const char* const member = "Tensor<T>::rows()";
    const long long count = nbDims();
    const long long dim = axis < 0 ? axis + count : axis;
    if (dim < 0 || dim >= count) {
        std::stringstream message;
        message << member << ": axis " << axis << " names no dimension of the dims (";
        detail::writeDims(message, dimensions);
        message << ")" << std::endl;
        throw std::runtime_error(message.str());
    }
    const unsigned int extent = dimensions[dim];
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + nbRows;
    if (end > extent) {
        std::stringstream message;
        message << member << ": rows " << offset << " up to " << end
                << " lie beyond the extent " << extent << " of dimension #" << dim << std::endl;
        throw std::runtime_error(message.str());
    }
    std::vector<unsigned int> newDims(dimensions);
    newDims[dim] = nbRows;

    if (dim == count - 1) {
        // Row view: no element is read, so a pending size stays pending.
        if (end * sliceSize > elementCount) {
            std::stringstream message;
            message << member << ": rows " << offset << " up to " << end << " of " << sliceSize
                    << " elements each lie beyond the tensor's " << elementCount << std::endl;
            throw std::runtime_error(message.str());
        }
        checkInBlock(member);
        return Tensor<T>(newDims, storage, validFlags, storageOffset + offset * sliceSize,
                         nbRows * sliceSize, sliceSize);
    }

    // Row copy, gathered from this tensor's own elements. Each group of D
    // elements (every row of dimension dim for one index of the dimensions
    // after it) contributes the run of nbRows rows of S elements each.
    const unsigned int newCount = BaseTensor::computeSizes(newDims, member).elementCount;
    detail::checkDimsCoverElements(*this, member);
    const Elements& elements = checkedElements(member);
    Elements gathered;
    if (newCount != 0) {
        // No dimension is 0 here, and the groups lie inside the elements.
        std::uint64_t rowSize = 1;
        for (long long k = 0; k < dim; ++k)
            rowSize *= dimensions[k];
        std::uint64_t groups = 1;
        for (long long k = dim + 1; k < count; ++k)
            groups *= dimensions[k];
        const std::uint64_t groupSize = rowSize * extent;
        const std::ptrdiff_t runBegin = static_cast<std::ptrdiff_t>(offset * rowSize);
        const std::ptrdiff_t runEnd = static_cast<std::ptrdiff_t>(end * rowSize);
        detail::reserveElements(gathered, newCount);
        const const_iterator first = elements.begin() + storageOffset;
        for (std::uint64_t group = 0; group < groups; ++group) {
            const const_iterator base = first + static_cast<std::ptrdiff_t>(group * groupSize);
            gathered.insert(gathered.end(), base + runBegin, base + runEnd);
        }
    }
    return Tensor<T>(newDims, std::move(gathered));
}

}  // namespace Tarn
