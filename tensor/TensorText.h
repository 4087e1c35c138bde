#pragma once
// The text form of a tensor: its elements row by row, each followed by " ",
// each row by "\n"; above two dims one block per index of the last dimension,
// labelled "[i]" (and ":\n" at exactly three dims).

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

template <class T>
void writeText(std::ostream& stream, const Tensor<T>& tensor)
{
    const char* const member = "Tarn::operator<<()";
    const typename Tensor<T>::Elements& elements = tensor.checkedElements(member);
    checkDimsCoverElements(tensor, member);
    const std::vector<unsigned int>& dims = tensor.dims();
    if (dims.size() <= 2) {
        const unsigned int rowCount = dims.size() == 2 ? dims[1] : 1;
        const unsigned int width = dims.empty() ? 0 : dims[0];
        typename Tensor<T>::const_iterator element = elements.begin() + tensor.storageOffset;
        for (unsigned int row = 0; row < rowCount; ++row) {
            for (unsigned int column = 0; column < width; ++column, ++element)
                stream << textValue<T>(*element) << " ";
            stream << "\n";
        }
        return;
    }
    for (unsigned int i = 0; i < dims.back(); ++i) {
        stream << "[" << i << "]";
        if (dims.size() == 3)
            stream << ":\n";
        writeText(stream, tensor[i]);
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
