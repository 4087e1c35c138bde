#pragma once
// The binary tensor stream: save and load.

#include <stdexcept>

#include "Tensor.h"

namespace Tarn {

template <class T>
void Tensor<T>::save(std::ostream&) const { throw std::logic_error("Tensor<T>::save() is not built yet"); }
template <class T>
void Tensor<T>::load(std::istream&) { throw std::logic_error("Tensor<T>::load() is not built yet"); }

}  // namespace Tarn
