#pragma once
// The NumPy array argument of the array constructor and the tensor made from it.

#include <pybind11/numpy.h>

#include <climits>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "Conversions.h"
#include "Slots.h"
#include "Tensor.h"

namespace TarnPython TARN_PYTHON_HIDDEN {

// NumPy's descriptor of T's type, a new reference.
template <class T>
py::object numpyDescr()
{
    PyObject* descr = numpyApi().descrFromType(py::detail::npy_format_descriptor<T>::value);
    if (descr == nullptr)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(descr);
}

// A NumPy array whose elements become the tensor's. When matches is true it
// is a C-contiguous array of T and its memory is copied as it is; otherwise
// it is a numeric array of another type or layout, cast into the tensor's
// element vector by NumPy.
template <class T>
struct ArrayInput {
    py::object array;  // an ndarray once loaded
    bool matches = false;
};

// A new tensor with the array's shape (the first axis gives dims[0]) and its
// elements in memory order. The element vector is allocated once, at its
// final size, and moved into the tensor's block. Extents above 4294967295
// and shapes whose element count does not fit in 32 bits raise ValueError
// before anything is allocated.
template <class T>
std::unique_ptr<Tarn::Tensor<T>> tensorFromArray(const ArrayInput<T>& input)
{
    const auto array = py::reinterpret_borrow<py::array>(input.array);
    const auto rank = static_cast<std::size_t>(array.ndim());
    std::vector<unsigned int> dims(rank);
    for (std::size_t axis = 0; axis < rank; ++axis) {
        const py::ssize_t extent = array.shape(static_cast<py::ssize_t>(axis));
        if (extent > static_cast<py::ssize_t>(UINT_MAX)) {
            std::stringstream message;
            message << "Tensor(): array extent " << extent << " of axis " << axis
                    << " does not fit in 32 bits";
            throw py::value_error(message.str());
        }
        dims[axis] = static_cast<unsigned int>(extent);
    }
    const unsigned int count = Tarn::BaseTensor::computeSizes(dims, "Tensor()").elementCount;

    std::vector<T> elements = Tarn::detail::elementVector<T>(count);
    if (input.matches) {
        const T* first = static_cast<const T*>(array.data());
        elements.assign(first, first + count);
    }
    else if (count != 0) {
        elements.resize(count);
        const NumpyApi& api = numpyApi();
        // A C-ordered array over the new elements, which NumPy casts into.
        auto target = py::reinterpret_steal<py::object>(api.newFromDescr(
            api.arrayType, numpyDescr<T>().release().ptr(), static_cast<int>(rank), array.shape(), nullptr,
            elements.data(), py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_ | py::detail::npy_api::NPY_ARRAY_WRITEABLE_,
            nullptr));
        if (!target || api.copyInto(target.ptr(), array.ptr()) < 0)
            throw py::error_already_set();
    }
    return std::make_unique<Tarn::Tensor<T>>(dims, std::move(elements));
}

// Whether an array of this dtype kind is cast into the tensor's elements:
// bool, signed and unsigned integers, floating point.
inline bool isNumericKind(char kind)
{
    return kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f';
}

// Whether the ndarray object is C-contiguous with elements of T's NumPy type,
// so that its memory is the tensor's elements as they are.
template <class T>
bool isCArrayOf(PyObject* object)
{
    const auto* array = py::detail::array_proxy(object);
    return (array->flags & py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_) != 0
           && numpyApi().equivTypes(array->descr, numpyDescr<T>().ptr()) != 0;
}

// Whether the array overload is what takes object, the one argument of a
// call: an ndarray of a bool, integer or floating type that the shape
// overload refuses (it takes a one-dimensional array of integers, and an
// array whose first extent is 0, as dims). matches tells whether it is a
// C-contiguous array of T, taken in the first pass and copied as it is;
// otherwise it is taken in the second pass and cast.
// The type's name only rules out other objects cheaply, without loading
// NumPy; the object is read as an array once its type is NumPy's array type.
template <class T>
bool isArrayNotDims(PyObject* object, bool& matches)
{
    if (std::strcmp(Py_TYPE(object)->tp_name, "numpy.ndarray") != 0
        || Py_TYPE(object) != numpyApi().arrayType)
        return false;
    const auto* array = py::detail::array_proxy(object);
    const char kind = py::detail::array_descriptor_proxy(array->descr)->kind;
    if (array->nd < 1 || array->dimensions[0] == 0 || !(array->nd >= 2 || kind == 'f') || !isNumericKind(kind))
        return false;
    matches = isCArrayOf<T>(object);
    return true;
}

}  // namespace TarnPython

PYBIND11_NAMESPACE_BEGIN(PYBIND11_NAMESPACE)
PYBIND11_NAMESPACE_BEGIN(detail)

// Without conversion: a C-contiguous ndarray of T's NumPy type, used in
// place. With conversion: an ndarray of a bool, integer or floating type is
// kept as it is and cast by NumPy when the tensor is made (one pass, no
// temporary array); anything else goes through NumPy's conversion to a
// C-contiguous array of T with forced casting, and is refused when NumPy
// refuses it; an error that is no refusal, such as a KeyboardInterrupt from
// an element's __float__, ends the call (refused). NumPy is loaded on the
// first attempt; a failed import ends the call with its error.
template <class T>
struct type_caster<TarnPython::ArrayInput<T>> {
    using NumpyArray = array_t<T, array::c_style | array::forcecast>;
    PYBIND11_TYPE_CASTER(TarnPython::ArrayInput<T>, make_caster<NumpyArray>::name);

    bool load(handle source, bool convert)
    {
        const TarnPython::NumpyApi& api = TarnPython::numpyApi();
        const bool isArray = source && api.isArray(source.ptr());
        if (isArray) {
            const auto candidate = reinterpret_borrow<object>(source);
            if (TarnPython::isCArrayOf<T>(source.ptr())) {
                value = {candidate, true};
                return true;
            }
            if (!convert)
                return false;
            if (TarnPython::isNumericKind(array_descriptor_proxy(array_proxy(source.ptr())->descr)->kind)) {
                value = {candidate, false};
                return true;
            }
        }
        else if (!convert) {
            return false;
        }
        auto converted = reinterpret_steal<object>(
            api.fromAny(source.ptr(), TarnPython::numpyDescr<T>().release().ptr(), 0, 0,
                        npy_api::NPY_ARRAY_ENSUREARRAY_ | npy_api::NPY_ARRAY_C_CONTIGUOUS_ | npy_api::NPY_ARRAY_FORCECAST_,
                        nullptr));
        if (!converted)
            return TarnPython::refused();
        value = {std::move(converted), true};
        return true;
    }
};

PYBIND11_NAMESPACE_END(detail)
PYBIND11_NAMESPACE_END(PYBIND11_NAMESPACE)
