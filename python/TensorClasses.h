#pragma once
// Registration of the class of each Python element type. Its definition
// (TensorClass.h) is instantiated in the sources TensorClasses*.cpp, a few
// element types each, only to spread the build over several compilers.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <tuple>

#include "Conversions.h"
#include "ElementTypes.h"

namespace TarnPython TARN_PYTHON_HIDDEN {

// Registers Tensor_<word> for the element type T in module.
template <class T>
void defineTensorClass(py::module_& module, const std::string& word);

#define TARN_PYTHON_EXTERN_CLASS(T, word) \
    extern template void defineTensorClass<T>(py::module_&, const std::string&);
TARN_PYTHON_TYPES(TARN_PYTHON_EXTERN_CLASS)
#undef TARN_PYTHON_EXTERN_CLASS

// The element type at position K of the Python list.
template <std::size_t K>
using PythonElementType = typename std::tuple_element<K, std::tuple<TARN_PYTHON_TYPE_LIST>>::type;

#define TARN_PYTHON_INSTANTIATE_CLASS(K) \
    template void defineTensorClass<PythonElementType<K>>(py::module_&, const std::string&);

}  // namespace TarnPython
