#pragma once
// The text form of a tensor: its elements row by row, each followed by " ",
// each row by "\n"; above two dims one block per index of the last dimension,
// labelled "[i]" (and ":\n" at exactly three dims).

#include <cstddef>
#include <ostream>
#include <type_traits>
#include <vector>

#include "Tensor.h"
#include "TensorOps.h"

namespace Tarn {
namespace detail {

// What the stream is given for one element: a float goes out through the
// stream's double output; every other element as itself (char and unsigned
// char as the raw byte).
template <class T>
auto textValue(const T& value)
{
    if constexpr (std::is_same<T, float>::value)
        return static_cast<double>(value);
    else
        return value;
}

// Writes rows rows of width elements from element on, each element followed
// by " ", each row by "\n"; returns the element after the last written.
template <class Iterator>
Iterator writeRows(std::ostream& stream, Iterator element, unsigned int rows, unsigned int width)
{
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned int column = 0; column < width; ++column, ++element)
            stream << textValue(*element) << " ";
        stream << "\n";
    }
    return element;
}

// Up to two dims the rows of the tensor. Above two dims, the blocks of the
// first two dims in storage order, each preceded by the labels of the
// indexes of the outer dims that have just begun: the text that descending
// one dimension at a time into the sub-tensors of the last one gives, written
// in one pass over the elements and the dims (no recursion, no copies of the
// dims), so that any number of dims is safe.
template <class T>
void writeText(std::ostream& stream, const Tensor<T>& tensor)
{
    const char* const member = "Tarn::operator<<()";
    const typename Tensor<T>::Elements& elements = tensor.checkedElements(member);
    checkDimsCoverElements(tensor, member);
    const std::vector<unsigned int>& dims = tensor.dims();
    auto element = elements.begin() + tensor.storageOffset;
    const std::size_t n = dims.size();
    if (n <= 2) {
        writeRows(stream, element, n == 2 ? dims[1] : 1, n == 0 ? 0 : dims[0]);
        return;
    }
    // index[k] is the index of dimension k (k >= 2) whose block is being
    // written; dimension k is the current one, the one whose next index comes.
    std::vector<unsigned int> index(n, 0);
    std::size_t k = n - 1;
    for (;;) {
        if (index[k] < dims[k]) {
            stream << "[" << index[k] << "]";
            if (k > 2) {
                index[--k] = 0;
                continue;
            }
            stream << ":\n";
            element = writeRows(stream, element, dims[1], dims[0]);
            ++index[k];
        }
        else if (k == n - 1) {
            return;
        }
        else {
            ++index[++k];
        }
    }
}

}  // namespace detail

template <class T>
std::ostream& operator<<(std::ostream& stream, const Tensor<T>& tensor)
{
    detail::writeText(stream, tensor);
    return stream;
}

}  // namespace Tarn
