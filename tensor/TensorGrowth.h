#pragma once
// Growth: push_back and append.

#include <stdexcept>

#include "Tensor.h"

namespace Tarn {

template <class T>
void Tensor<T>::push_back(const T&) { throw std::logic_error("Tensor<T>::push_back() is not built yet"); }
template <class T>
void Tensor<T>::push_back(const std::vector<T>&) { throw std::logic_error("Tensor<T>::push_back() is not built yet"); }
template <class T>
void Tensor<T>::push_back(const Tensor<T>&) { throw std::logic_error("Tensor<T>::push_back() is not built yet"); }
template <class T>
void Tensor<T>::append(const std::vector<T>&) { throw std::logic_error("Tensor<T>::append() is not built yet"); }
template <class T>
void Tensor<T>::append(const Tensor<T>&, int) { throw std::logic_error("Tensor<T>::append() is not built yet"); }

}  // namespace Tarn
