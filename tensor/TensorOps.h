#pragma once
// Shape and content changes, fill, swap, assignment, equality, clone and rows.

#include <stdexcept>

#include "Tensor.h"

namespace Tarn {

template <class T>
void Tensor<T>::reserve(const std::vector<unsigned int>&) { throw std::logic_error("Tensor<T>::reserve() is not built yet"); }
template <class T>
void Tensor<T>::resize(const std::vector<unsigned int>&) { throw std::logic_error("Tensor<T>::resize() is not built yet"); }
template <class T>
void Tensor<T>::resize(std::initializer_list<unsigned int>, const T&) { throw std::logic_error("Tensor<T>::resize() is not built yet"); }
template <class T>
void Tensor<T>::resize(const std::vector<unsigned int>&, const T&) { throw std::logic_error("Tensor<T>::resize() is not built yet"); }
template <class T>
void Tensor<T>::assign(std::initializer_list<unsigned int>, const T&) { throw std::logic_error("Tensor<T>::assign() is not built yet"); }
template <class T>
void Tensor<T>::assign(const std::vector<unsigned int>&, const T&) { throw std::logic_error("Tensor<T>::assign() is not built yet"); }
template <class T>
void Tensor<T>::fill(const T&) { throw std::logic_error("Tensor<T>::fill() is not built yet"); }
template <class T>
void Tensor<T>::clear() { throw std::logic_error("Tensor<T>::clear() is not built yet"); }
template <class T>
void Tensor<T>::swap(Tensor<T>&) { throw std::logic_error("Tensor<T>::swap() is not built yet"); }
template <class T>
Tensor<T>& Tensor<T>::operator=(const Tensor<T>&) { throw std::logic_error("Tensor<T>::operator=() is not built yet"); }
template <class T>
bool Tensor<T>::operator==(const Tensor<T>&) const { throw std::logic_error("Tensor<T>::operator==() is not built yet"); }
template <class T>
bool Tensor<T>::operator!=(const Tensor<T>&) const { throw std::logic_error("Tensor<T>::operator!=() is not built yet"); }
template <class T>
Tensor<T> Tensor<T>::clone() const { throw std::logic_error("Tensor<T>::clone() is not built yet"); }
template <class T>
Tensor<T> Tensor<T>::rows(unsigned int, unsigned int, int) { throw std::logic_error("Tensor<T>::rows() is not built yet"); }
template <class T>
Tensor<T> Tensor<T>::rows(unsigned int, unsigned int, int) const { throw std::logic_error("Tensor<T>::rows() is not built yet"); }

}  // namespace Tarn
