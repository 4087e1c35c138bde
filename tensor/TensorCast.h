#pragma once
// Conversion between element types.

#include <stdexcept>

#include "Tensor.h"

namespace Tarn {

template <class T, bool Reserved>
typename std::enable_if<std::is_convertible<float, T>::value
                            || std::is_convertible<half_float::half, T>::value
                            || std::is_convertible<double, T>::value,
                        Tensor<T>>::type
tensor_cast(const BaseTensor&) { throw std::logic_error("tensor_cast() is not built yet"); }
template <class T>
void Tensor<T>::synchronizeToH(BaseTensor&) const { throw std::logic_error("Tensor<T>::synchronizeToH() is not built yet"); }
template <class T>
BaseTensor& Tensor<T>::operator=(const BaseTensor&) { throw std::logic_error("Tensor<T>::operator=(const BaseTensor&) is not built yet"); }

}  // namespace Tarn
