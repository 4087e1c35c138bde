#pragma once
// How values cross the Python boundary: shapes, flat indexes and elements.
//
// Python ints are taken by one rule for every integer target (an element of
// an integer class, a flat index, a dimension): a Python int, a bool or any
// object with __index__ (NumPy integer scalars) in both passes of the
// overload resolution, other numbers only in the converting pass; floats
// never; a value outside the target's range is refused, never wrapped.
// pybind11's own casters for unsigned targets refuse NumPy integers in the
// first pass on current Pythons, which would let a NumPy array of ints slip
// past the shape constructor into the array constructor; these casters keep
// the overload outcome the same for signed and unsigned targets.
//
// A conversion that fails with a refusal (TypeError, OverflowError, ...)
// refuses the value, so that the next overload is tried; any other error
// raised by the value's code (KeyboardInterrupt, MemoryError) ends the call
// unchanged (refused, Pybind11Departures.h). A caster's load therefore may
// throw py::error_already_set: outside pybind11's dispatcher, call it inside
// withPythonErrors.

#include <pybind11/pybind11.h>

#include "Pybind11Departures.h"
#include "Tensor.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace TarnPython TARN_PYTHON_HIDDEN {

// Converts number to T under the rule above. A refused number leaves no
// Python error set; an error of the conversion that is no refusal
// (KeyboardInterrupt from __index__, say) is thrown on (refused).
template <class T>
bool loadInteger(PyObject* number, bool convert, T& out)
{
    static_assert(std::is_integral<T>::value, "integer targets only");
    if (number == nullptr || PyFloat_Check(number))
        return false;
    py::object integer;
    if (PyLong_Check(number))
        integer = py::reinterpret_borrow<py::object>(number);
    else if (PyIndex_Check(number))
        integer = py::reinterpret_steal<py::object>(PyNumber_Index(number));
    else if (convert && PyNumber_Check(number))
        integer = py::reinterpret_steal<py::object>(PyNumber_Long(number));
    else
        return false;
    if (!integer)
        return refused();
    if constexpr (std::is_signed<T>::value) {
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
        if (overflow != 0)
            return false;
        if (value == -1 && PyErr_Occurred())
            return refused();
        if (value < static_cast<long long>(std::numeric_limits<T>::min())
            || value > static_cast<long long>(std::numeric_limits<T>::max()))
            return false;
        out = static_cast<T>(value);
    }
    else {
        // Negative values raise OverflowError here and are refused with it.
        const unsigned long long value = PyLong_AsUnsignedLongLong(integer.ptr());
        if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred())
            return refused();
        if (value > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
            return false;
        out = static_cast<T>(value);
    }
    return true;
}

// What the casters of a numeric element type T share: the value taken by
// their load, and pybind11's conversion of T back to Python.
template <class T>
class NumberCaster {
public:
    static py::handle cast(T source, py::return_value_policy policy, py::handle parent)
    {
        return py::detail::make_caster<T>::cast(source, policy, parent);
    }
    template <class U>
    using cast_op_type = T;
    operator T() const { return value; }

protected:
    T value = 0;
};

// Caster of an integer element type T by loadInteger; Python sees int both ways.
template <class T>
class IntegerCaster : public NumberCaster<T> {
public:
    static constexpr auto name = py::detail::const_name("int");

    bool load(py::handle source, bool convert) { return loadInteger(source.ptr(), convert, this->value); }
};

// Caster of float and double: pybind11's rule for them, with the errors
// passed through refused. Without conversion it takes a Python float (or an
// instance of a subclass, read without running its code); with conversion
// anything that PyFloat_AsDouble takes (__float__, __index__), and a number
// that PyFloat_AsDouble refuses is passed through float() (which may run its
// __float__ once more) and the result taken as without conversion. The
// double is then rounded to the nearest T, as pybind11 does (1e300 becomes
// an infinity for float). Python sees float both ways.
template <class T>
class FloatCaster : public NumberCaster<T> {
public:
    static constexpr auto name = py::detail::const_name("float");

    bool load(py::handle source, bool convert)
    {
        if (!source || !(convert || PyFloat_Check(source.ptr())))
            return false;
        const double number = PyFloat_AsDouble(source.ptr());
        if (number == -1.0 && PyErr_Occurred()) {
            refused();
            if (!convert || PyNumber_Check(source.ptr()) == 0)
                return false;
            const auto converted = py::reinterpret_steal<py::object>(PyNumber_Float(source.ptr()));
            if (!converted)
                return refused();
            return load(converted, false);
        }
        this->value = static_cast<T>(number);
        return true;
    }
};

// The caster that takes a Python value as an element of type T: ours for the
// integer types and for float and double, pybind11's own for char (one
// character). pybind11's char caster runs no Python code of the value (it
// reads a str, bytes or bytearray as it is).
template <class T>
using ElementCaster = typename std::conditional<
    std::is_floating_point<T>::value, FloatCaster<T>,
    typename std::conditional<std::is_integral<T>::value && !std::is_same<T, char>::value, IntegerCaster<T>,
                              py::detail::make_caster<T>>::type>::type;

// Converts an element to a new Python object (a new reference; null with a
// Python error set on failure).
template <class T>
PyObject* toPython(const T& element)
{
    return py::detail::make_caster<T>::cast(element, py::return_value_policy::copy, py::handle()).ptr();
}

// The argument types of the bound members. Each wraps what the library takes
// and has a caster below.

// A shape: dims[0] varies fastest.
struct Dims {
    std::vector<unsigned int> values;
};

// A flat element index, unsigned 32-bit.
struct Index {
    unsigned int value = 0;
};

// A flag (valAbs of sum and mean).
struct Flag {
    bool value = false;
};

// An element value. For char, the reduction to one character happens when the
// call runs, after every argument has been taken, so that an overload refused
// for another argument never raises the character's ValueError.
template <class T>
struct Value {
    T value;
};

}  // namespace TarnPython

PYBIND11_NAMESPACE_BEGIN(PYBIND11_NAMESPACE)
PYBIND11_NAMESPACE_BEGIN(detail)

// Any sequence but str and bytes whose items are each an int from 0 to
// 4294967295. As with pybind11's list caster, a sequence whose length cannot
// be read ends the call with that error instead of refusing.
template <>
struct type_caster<TarnPython::Dims> {
    PYBIND11_TYPE_CASTER(TarnPython::Dims, const_name("List[int]"));

    bool load(handle source, bool)
    {
        if (!isinstance<sequence>(source) || isinstance<bytes>(source) || isinstance<str>(source))
            return false;
        const auto items = reinterpret_borrow<sequence>(source);
        value.values.clear();
        // The length is read first (its error ends the call); the reserve is
        // bounded, since a long sequence (a large NumPy array) is refused at
        // its first item that is not a dimension.
        value.values.reserve(std::min<std::size_t>(items.size(), 16));
        // Entries are taken without int() conversion in either pass: a NumPy
        // floating scalar (not a Python float) is never a dimension.
        for (const auto item : items) {
            unsigned int dim = 0;
            if (!TarnPython::loadInteger(item.ptr(), false, dim))
                return false;
            value.values.push_back(dim);
        }
        return true;
    }
};

template <>
struct type_caster<TarnPython::Index> {
    PYBIND11_TYPE_CASTER(TarnPython::Index, const_name("int"));

    bool load(handle source, bool convert)
    {
        return TarnPython::loadInteger(source.ptr(), convert, value.value);
    }
};

// pybind11's rule for bool, with the errors of __bool__ passed through
// refused: True and False in both passes, and NumPy's bool_ too; in the
// converting pass also None (false) and any object whose type has __bool__.
template <>
struct type_caster<TarnPython::Flag> {
    PYBIND11_TYPE_CASTER(TarnPython::Flag, const_name("bool"));

    bool load(handle source, bool convert)
    {
        if (!source)
            return false;
        if (source.ptr() == Py_True || source.ptr() == Py_False) {
            value.value = source.ptr() == Py_True;
            return true;
        }
        if (!convert && std::strcmp(Py_TYPE(source.ptr())->tp_name, "numpy.bool_") != 0)
            return false;
        if (source.is_none()) {
            value.value = false;
            return true;
        }
        const PyNumberMethods* number = Py_TYPE(source.ptr())->tp_as_number;
        if (number == nullptr || number->nb_bool == nullptr)
            return false;
        const int truth = number->nb_bool(source.ptr());
        if (truth < 0)
            return TarnPython::refused();
        value.value = truth != 0;
        return true;
    }

    static handle cast(TarnPython::Flag source, return_value_policy, handle)
    {
        return handle(source.value ? Py_True : Py_False).inc_ref();
    }
};

template <class T>
struct type_caster<TarnPython::Value<T>> {
    using Inner = TarnPython::ElementCaster<T>;

public:
    static constexpr auto name = Inner::name;

    bool load(handle source, bool convert) { return inner.load(source, convert); }
    static handle cast(const TarnPython::Value<T>& source, return_value_policy policy, handle parent)
    {
        return make_caster<T>::cast(source.value, policy, parent);
    }
    template <class U>
    using cast_op_type = TarnPython::Value<T>;
    operator TarnPython::Value<T>()
    {
        if constexpr (std::is_same<Inner, make_caster<T>>::value)
            return {cast_op<T>(inner)};
        else
            return {static_cast<T>(inner)};
    }

private:
    Inner inner;
};

// pybind11 finds the BaseTensor in an instance of a tensor class by trying
// the upcast of every tensor class in the order they were registered, and
// each failed trial ends in a failed attribute lookup: microseconds for the
// last classes, on every call of a BaseTensor member. The upcast of the
// instance's own class is taken at once instead; any other object (an
// instance of several pybind11 classes, say) takes pybind11's way.
template <>
class type_caster<Tarn::BaseTensor> : public ConstructedOnlyCaster<Tarn::BaseTensor> {
public:
    bool load(handle source, bool convert)
    {
        return loadTensorClassInstance(source) || ConstructedOnlyCaster<Tarn::BaseTensor>::load(source, convert);
    }

private:
    bool loadTensorClassInstance(handle source)
    {
        if (!source || typeinfo == nullptr || !PyType_IsSubtype(Py_TYPE(source.ptr()), typeinfo->type))
            return false;
        const std::vector<type_info*>& classes = all_type_info(Py_TYPE(source.ptr()));
        if (classes.size() != 1)
            return false;
        const type_info* own = classes.front();
        for (const auto& upcast : typeinfo->implicit_casts) {
            if (upcast.first == own->cpptype) {
                const value_and_holder valueAndHolder =
                    reinterpret_cast<instance*>(source.ptr())->get_value_and_holder(own);
                if (!valueAndHolder.holder_constructed())
                    return false;
                value = upcast.second(valueAndHolder.value_ptr());
                return true;
            }
        }
        return false;
    }
};

template <class T>
class type_caster<Tarn::Tensor<T>> : public ConstructedOnlyCaster<Tarn::Tensor<T>> {};

PYBIND11_NAMESPACE_END(detail)
PYBIND11_NAMESPACE_END(PYBIND11_NAMESPACE)
