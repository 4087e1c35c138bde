#pragma once
// Shared helpers of the C++ tests: the element-type lists as GoogleTest type
// lists and a distinct sample value of every element type.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "Tarn.h"

namespace TarnTest {

using AllElementTypes = ::testing::Types<TARN_ELEMENT_TYPE_LIST>;
using PythonElementTypes = ::testing::Types<TARN_PYTHON_TYPE_LIST>;

// A value of T that depends on k; different k give different values for
// every type but bool, which alternates.
template <class T>
T sample(int k)
{
    if constexpr (std::is_same<T, bool>::value)
        return k % 2 == 0;
    else if constexpr (std::is_same<T, half_float::half>::value)
        return half_float::half(static_cast<float>(k + 1));
    else if constexpr (std::is_arithmetic<T>::value)
        return static_cast<T>(k + 1);
    else if constexpr (std::is_same<T, Tarn::UIntVector>::value)
        return Tarn::UIntVector{static_cast<unsigned int>(k), static_cast<unsigned int>(k + 1)};
    else if constexpr (std::is_same<T, Tarn::ComplexDouble>::value)
        return Tarn::ComplexDouble(k + 1, -k);
    else
        return T(static_cast<typename T::first_type>(k + 1), static_cast<typename T::second_type>(k));
}

// The elements of a tensor's own range, from begin() to end().
template <class T>
std::vector<T> ownElements(const Tarn::Tensor<T>& tensor)
{
    return std::vector<T>(tensor.begin(), tensor.end());
}

// The elements sample(first), sample(first + 1), ... sample(first + count - 1).
template <class T>
std::vector<T> samples(int first, int count)
{
    std::vector<T> values;
    for (int k = first; k < first + count; ++k)
        values.push_back(sample<T>(k));
    return values;
}

// A tensor of the given dims whose elements are sample(0), sample(1), ...
template <class T>
Tarn::Tensor<T> sequence(const std::vector<unsigned int>& dims)
{
    const unsigned int count = Tarn::BaseTensor::computeSizes(dims, "test").elementCount;
    return Tarn::Tensor<T>(dims, samples<T>(0, static_cast<int>(count)));
}

}  // namespace TarnTest
