#pragma once
// Statistics: sum, mean and standard deviation.

#include <stdexcept>

#include "Tensor.h"

namespace Tarn {

template <class T>
double Tensor<T>::sum(bool) const { throw std::logic_error("Tensor<T>::sum() is not built yet"); }
template <class T>
double Tensor<T>::mean(bool) const { throw std::logic_error("Tensor<T>::mean() is not built yet"); }
template <class T>
double Tensor<T>::std() const { throw std::logic_error("Tensor<T>::std() is not built yet"); }

}  // namespace Tarn
