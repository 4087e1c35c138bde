#pragma once
// The text form of a tensor.

#include <stdexcept>

#include "Tensor.h"

namespace Tarn {

template <class T>
std::ostream& operator<<(std::ostream&, const Tensor<T>&) { throw std::logic_error("operator<<(Tensor<T>) is not built yet"); }

}  // namespace Tarn
