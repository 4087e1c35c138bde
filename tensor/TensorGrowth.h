#pragma once
// Growth: push_back and append of values, vectors and tensors.
//
// Every growth member works in three steps: it checks the call and works out
// the new dims and sizes (throwing before anything changes), puts the new
// elements into the storage block (either all of them or, on an exception,
// none), and only then commits the new dims and sizes. So a refused or failed
// call leaves the tensor exactly as it was.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "Tensor.h"

namespace Tarn {
namespace detail {
namespace growth {

using Dims = std::vector<unsigned int>;

constexpr const char* pushBackMember = "Tensor<T>::push_back()";
constexpr const char* appendMember = "Tensor<T>::append()";

// A tensor with no dims, or with only zeros, has no shape yet: growth gives it
// its first shape instead of checking it against what is added.
inline bool isShapeless(const Dims& dims)
{
    return std::find_if(dims.begin(), dims.end(), [](unsigned int d) { return d != 0; })
           == dims.end();
}

// The message of a refused growth call: the member's name, then the pieces
// streamed in, a dims list written as each entry followed by one space; a
// newline ends it when it is thrown.
class Message {
public:
    explicit Message(const char* member) { stream_ << member << ": "; }

    template <class Piece>
    Message& operator<<(const Piece& piece)
    {
        stream_ << piece;
        return *this;
    }

    Message& operator<<(const Dims& dims)
    {
        writeDims(stream_, dims);
        return *this;
    }

    template <class Error = std::runtime_error>
    [[noreturn]] void raise()
    {
        stream_ << std::endl;
        throw Error(stream_.str());
    }

private:
    std::stringstream stream_;
};

// The number of values of a vector, as a dims entry.
inline unsigned int valueCount(std::size_t count, const char* member)
{
    if (count > std::numeric_limits<unsigned int>::max())
        (Message(member) << count << " values do not fit in 32 bits").raise<std::length_error>();
    return static_cast<unsigned int>(count);
}

// extent + added, as a dims entry.
inline unsigned int grownExtent(unsigned int extent, unsigned int added, const char* member)
{
    if (added > std::numeric_limits<unsigned int>::max() - extent)
        (Message(member) << "new extent " << extent << " + " << added << " does not fit in 32 bits")
            .raise<std::length_error>();
    return extent + added;
}

// The dims of a tensor that takes values only when it is one-dimensional; a
// shapeless tensor starts from the single dim 0.
inline Dims oneDimensional(const Dims& dims, const char* member, const char* refusal)
{
    if (isShapeless(dims))
        return Dims{0};
    if (dims.size() != 1)
        (Message(member) << refusal << dims).raise();
    return dims;
}

// Refuses a tensor argument whose element count is not the one its dims call for.
inline void requireElementCount(const BaseTensor& tensor, unsigned int expected,
                                const char* member, const char* role)
{
    if (tensor.elementCount != expected)
        (Message(member) << "tensor to " << role << " must hold " << expected
                         << " elements, but holds " << tensor.elementCount << " (tensor to "
                         << role << " is " << tensor.dimensions << ")")
            .raise();
}

// Refuses an argument whose dims differ from this tensor's anywhere but at
// the index skip (both have at least the argument's rank).
inline void requireMatchingDims(const Dims& dims, const Dims& other, std::size_t skip,
                                const char* member, const char* role)
{
    for (std::size_t i = 0; i < other.size(); ++i)
        if (i != skip && dims[i] != other[i])
            (Message(member) << "tensors dimension #" << i << " must match, but tensor dimension is "
                             << dims << " and tensor to " << role << " is " << other)
                .raise();
}

// Inserts [first, last) at the end of the block's element vector, its pending
// size applied first, in one range insertion. On an exception the vector is
// as it was: elements whose copy may throw, and elements read from the block's
// own vector (which the insertion may move), are first copied aside and then
// moved in, so that only the vector's own allocation can fail.
template <class T, class Iterator>
void insertAtEnd(DataTensor<T>& block, Iterator first, Iterator last, bool fromOwnVector)
{
    const std::size_t count = static_cast<std::size_t>(std::distance(first, last));
    if (fromOwnVector || !std::is_nothrow_copy_constructible<T>::value) {
        std::vector<T> copies = copyElements<T>(first, count);
        std::vector<T>& elements = block.materialize();
        growElements(elements, elements.size() + count);
        elements.insert(elements.end(), std::make_move_iterator(copies.begin()),
                        std::make_move_iterator(copies.end()));
    }
    else {
        std::vector<T>& elements = block.materialize();
        growElements(elements, elements.size() + count);
        elements.insert(elements.end(), first, last);
    }
}

// A new element vector of passes slabs, each ownBlock elements of own followed
// by argBlock elements from appended, copied as ranges.
template <class T, class Iterator>
std::vector<T> interleave(const std::vector<T>& own, std::size_t ownBlock, Iterator appended,
                          std::size_t argBlock, std::size_t passes, std::size_t total)
{
    const auto ownStep = static_cast<std::ptrdiff_t>(ownBlock);
    const auto argStep = static_cast<std::ptrdiff_t>(argBlock);
    std::vector<T> result = elementVector<T>(total);
    auto ownAt = own.begin();
    for (std::size_t pass = 0; pass < passes; ++pass) {
        result.insert(result.end(), ownAt, ownAt + ownStep);
        result.insert(result.end(), appended, appended + argStep);
        ownAt += ownStep;
        appended += argStep;
    }
    return result;
}

}  // namespace growth
}  // namespace detail

template <class T>
void Tensor<T>::push_back(const T& value)
{
    using namespace detail::growth;
    Dims dims = oneDimensional(
        dimensions, pushBackMember,
        "tensor must be 1D to push back a single value, but tensor dimension is ");
    dims.back() = grownExtent(dims.back(), 1, pushBackMember);
    detail::NewShape shape(std::move(dims), pushBackMember);
    DataTensor<T>& block = *storage;
    if (block.pendingSize == 0 && block.elements.size() < block.elements.capacity()) {
        block.elements.push_back(value);
    }
    else {
        // Applying the pending size or growing may move or drop the element
        // value refers to.
        T copy(value);
        Elements& elements = block.materialize();
        detail::growElements(elements, elements.size() + 1);
        elements.push_back(std::move(copy));
    }
    shape.commit(*this);
}

template <class T>
void Tensor<T>::push_back(const std::vector<T>& values)
{
    using namespace detail::growth;
    const unsigned int count = valueCount(values.size(), pushBackMember);
    Dims dims{count, 0};
    if (!isShapeless(dimensions)) {
        if (dimensions.size() != 2)
            (Message(pushBackMember)
             << "tensor must be 2D to push back a vector, but tensor dimension is " << dimensions)
                .raise();
        if (dimensions[0] != count)
            (Message(pushBackMember) << "tensor first dimension must match the vector size ("
                                     << count << "), but is " << dimensions[0] << " ("
                                     << dimensions << ")")
                .raise();
        dims = dimensions;
    }
    dims.back() = grownExtent(dims.back(), 1, pushBackMember);
    detail::NewShape shape(std::move(dims), pushBackMember);
    insertAtEnd(*storage, values.begin(), values.end(), &values == &storage->elements);
    shape.commit(*this);
}

template <class T>
void Tensor<T>::push_back(const Tensor<T>& tensor)
{
    using namespace detail::growth;
    const Dims& pushed = tensor.dimensions;
    Dims dims;
    if (isShapeless(dimensions)) {
        dims = pushed;
        dims.push_back(0);
    }
    else {
        if (dimensions.size() != pushed.size() + 1)
            (Message(pushBackMember) << "tensor must be " << pushed.size() + 1
                                     << "D to push back a " << pushed.size()
                                     << "D tensor, but tensor dimension is " << dimensions)
                .raise();
        requireMatchingDims(dimensions, pushed, pushed.size(), pushBackMember, "push back");
        dims = dimensions;
    }
    dims.back() = grownExtent(dims.back(), 1, pushBackMember);
    detail::NewShape shape(std::move(dims), pushBackMember);
    // The new slice must be exactly the pushed tensor's elements (this refuses
    // a tensor with neither dims nor elements).
    requireElementCount(tensor, shape.sizes.sliceSize, pushBackMember, "push back");
    const auto first = tensor.checkedElements(pushBackMember).cbegin() + tensor.storageOffset;
    insertAtEnd(*storage, first, first + tensor.elementCount, tensor.storage == storage);
    shape.commit(*this);
}

template <class T>
void Tensor<T>::append(const std::vector<T>& values)
{
    using namespace detail::growth;
    const unsigned int count = valueCount(values.size(), appendMember);
    Dims dims = oneDimensional(dimensions, appendMember,
                               "tensor must be 1D to append a vector, but tensor dimension is ");
    dims[0] = grownExtent(dims[0], count, appendMember);
    detail::NewShape shape(std::move(dims), appendMember);
    insertAtEnd(*storage, values.begin(), values.end(), &values == &storage->elements);
    shape.commit(*this);
}

template <class T>
void Tensor<T>::append(const Tensor<T>& tensor, int dim)
{
    using namespace detail::growth;
    const Dims& appended = tensor.dimensions;
    const bool shapeless = isShapeless(dimensions);
    if (!shapeless && dimensions.size() != appended.size())
        (Message(appendMember) << "tensor must be " << appended.size() << "D to append a "
                               << appended.size() << "D tensor, but tensor dimension is "
                               << dimensions)
            .raise();
    // Both tensors have this many dims from here on.
    const std::size_t rank = appended.size();
    const long long adjusted = dim < 0 ? dim + static_cast<long long>(rank) : dim;
    if (adjusted < 0 || adjusted >= static_cast<long long>(rank))
        (Message(appendMember) << "dimension " << dim << " is out of range to append a " << rank
                               << "D tensor, but tensor dimension is " << dimensions)
            .raise();
    const std::size_t along = static_cast<std::size_t>(adjusted);
    Dims dims = appended;
    if (!shapeless) {
        requireMatchingDims(dimensions, appended, along, appendMember, "append");
        dims[along] = grownExtent(dimensions[along], appended[along], appendMember);
    }
    detail::NewShape shape(std::move(dims), appendMember);
    requireElementCount(tensor, BaseTensor::computeSizes(appended, appendMember).elementCount,
                        appendMember, "append");

    const bool atEnd = along + 1 == rank;
    // Appending along another dim rebuilds the element vector from the block's
    // first element on, reading this tensor by its dims: its elements must be
    // what its dims call for, and the whole block.
    if (!atEnd && tensor.elementCount != 0) {
        const unsigned int dimsCount =
            shapeless ? 0 : BaseTensor::computeSizes(dimensions, appendMember).elementCount;
        if (elementCount != dimsCount)
            (Message(appendMember) << "tensor must hold " << dimsCount
                                   << " elements to append along dimension #" << along
                                   << ", but holds " << elementCount << " (tensor dimension is "
                                   << dimensions << ")")
                .raise();
        if (storageOffset != 0 || storage->length() != elementCount)
            (Message(appendMember) << "tensor must own its whole storage block to append along "
                                   << "dimension #" << along << ", but it covers " << elementCount
                                   << " elements from offset " << storageOffset
                                   << " of a block of " << storage->length() << " elements")
                .raise();
    }

    const auto first = tensor.checkedElements(appendMember).cbegin() + tensor.storageOffset;
    if (atEnd) {
        insertAtEnd(*storage, first, first + tensor.elementCount, tensor.storage == storage);
    }
    else if (tensor.elementCount != 0) {
        std::size_t stride = 1;
        for (std::size_t i = 0; i < along; ++i)
            stride *= appended[i];
        const std::size_t ownBlock = shapeless ? 0 : stride * dimensions[along];
        const std::size_t argBlock = stride * appended[along];
        // When the argument shares the block it reads the old vector, which
        // stays as it was until the exchange.
        Elements rebuilt = interleave(storage->materialize(), ownBlock, first, argBlock,
                                      tensor.elementCount / argBlock, shape.sizes.elementCount);
        storage->elements.swap(rebuilt);
    }
    shape.commit(*this);
}

}  // namespace Tarn
