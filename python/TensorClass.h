#pragma once
// The Python class Tensor_<word> of one element type: its member wrappers and
// their registration. One template serves the eleven classes; what differs
// between them is the element type and its conversion (Conversions.h).

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "ArrayInput.h"
#include "Conversions.h"
#include "ElementLoops.h"
#include "Slots.h"
#include "Tensor.h"
#include "TensorClasses.h"

namespace TarnPython TARN_PYTHON_HIDDEN {

// A slice resolved against a length: positions start + i * step, i < length.
struct SliceRange {
    Py_ssize_t start;
    Py_ssize_t step;
    Py_ssize_t length;
};

// The bounds are converted first: their __index__ may run Python code that
// changes the tensor, so its length is read only afterwards.
inline SliceRange resolveSlice(const py::slice& slice, const Tarn::BaseTensor& tensor)
{
    Py_ssize_t start = 0;
    Py_ssize_t stop = 0;
    Py_ssize_t step = 0;
    if (PySlice_Unpack(slice.ptr(), &start, &stop, &step) < 0)
        throw py::error_already_set();
    const Py_ssize_t length = PySlice_AdjustIndices(tensor.size(), &start, &stop, step);
    return {start, step, length};
}

// The first selected element of elements; null when the slice selects none,
// whose start may lie outside the elements (-1 for t[-10:-20:-1]).
template <class T>
T* sliceStart(T* elements, const SliceRange& range)
{
    return range.length != 0 ? elements + range.start : nullptr;
}

template <class T>
struct TensorClass {
    using Tensor = Tarn::Tensor<T>;

    // The tensor's own elements, after the block has been checked to hold them.
    static T* elementsOf(const Tensor& tensor, const char* member)
    {
        return tensor.checkedElements(member).data() + tensor.storageOffset;
    }

    // Element index of the tensor; IndexError beyond its elements.
    static T& elementAt(const Tensor& tensor, Index index, const char* member)
    {
        if (index.value >= tensor.size())
            throw py::index_error();
        return elementsOf(tensor, member)[index.value];
    }

    static T getItem(const Tensor& tensor, Index index)
    {
        return elementAt(tensor, index, "__getitem__()");
    }

    static void setItem(Tensor& tensor, Index index, Value<T> value)
    {
        elementAt(tensor, index, "__setitem__()") = value.value;
    }

    static bool contains(const Tensor& tensor, Value<T> value)
    {
        const T* first = elementsOf(tensor, "__contains__()");
        const T* last = first + tensor.size();
        return std::find(first, last, value.value) != last;
    }

    // The iterator holds the tensor's own Python object (pybind11 finds the
    // registered instance of the tensor).
    static py::iterator iterate(Tensor& tensor)
    {
        py::object owner = py::cast(&tensor, py::return_value_policy::reference);
        return py::reinterpret_steal<py::iterator>(py::cast(IteratorState<T>{&tensor, std::move(owner)}).release());
    }

    static T next(IteratorState<T>& state)
    {
        const T* element = nextElement(state);
        if (element == nullptr)
            throw py::stop_iteration();
        return *element;
    }

    // Dims and flat element order both reversed, in storage of its own.
    static std::unique_ptr<Tensor> reversed(const Tensor& tensor)
    {
        const T* elements = elementsOf(tensor, "__reversed__()");
        const std::size_t size = tensor.size();
        std::vector<unsigned int> dims(tensor.dims().rbegin(), tensor.dims().rend());
        return std::make_unique<Tensor>(
            dims, Tarn::detail::copyStrided(elements, static_cast<std::ptrdiff_t>(size) - 1, -1, size));
    }

    // The selected elements as a new one-dimensional tensor of its own.
    static std::unique_ptr<Tensor> getSlice(const Tensor& tensor, const py::slice& slice)
    {
        const SliceRange range = resolveSlice(slice, tensor);
        std::vector<T> elements = Tarn::detail::copyStrided(elementsOf(tensor, "__getitem__()"), range.start,
                                                            range.step, static_cast<std::size_t>(range.length));
        return std::make_unique<Tensor>(std::vector<unsigned int>{static_cast<unsigned int>(range.length)},
                                        std::move(elements));
    }

    // Element i of source goes to selected position i, each read just before
    // its write (so source may be the tensor itself).
    static void setSliceFromTensor(Tensor& tensor, const py::slice& slice, const Tensor& source)
    {
        const SliceRange range = resolveSlice(slice, tensor);
        if (range.length != static_cast<Py_ssize_t>(source.size()))
            throw std::runtime_error("Left and right hand size of slice assignment have different sizes!");
        T* target = sliceStart(elementsOf(tensor, "__setitem__()"), range);
        const T* values = elementsOf(source, "__setitem__()");
        if (range.step == 1 && tensor.storage != source.storage)
            std::copy(values, values + range.length, target);
        else
            Tarn::detail::assignStrided(target, range.step, values, static_cast<std::size_t>(range.length));
    }

    static void setSliceFromValue(Tensor& tensor, const py::slice& slice, Value<T> value)
    {
        const SliceRange range = resolveSlice(slice, tensor);
        T* target = sliceStart(elementsOf(tensor, "__setitem__()"), range);
        Tarn::detail::fillStrided(target, range.step, static_cast<std::size_t>(range.length), value.value);
    }

    static std::string text(const Tensor& tensor)
    {
        std::ostringstream stream;
        stream << tensor;
        return stream.str();
    }

    // Fast paths (see Slots.h): each serves the common case of its slot and
    // hands everything else to the slot that the bound overloads gave the type.

    // t[i] and t[a:b:c]
    static PyObject* fastGetItem(PyObject* self, PyObject* key)
    {
        std::vector<T>* elements = nullptr;
        std::size_t position = 0;
        if (directPosition(self, key, elements, position))
            return toPython((*elements)[position]);
        if (PySlice_Check(key)) {
            if (Tensor* tensor = exactTensor<T>(self)) {
                return withPythonErrors<PyObject*>(nullptr, [&] {
                    return py::cast(getSlice(*tensor, py::reinterpret_borrow<py::slice>(key))).release().ptr();
                });
            }
        }
        return ClassSlots<T>::boundGetItem(self, key);
    }

    // t[i] = v, t[a:b:c] = u and t[a:b:c] = v, for a value that the first
    // overload pass takes as it is (a char value always takes the bound path).
    // As in the bound overloads, the value is converted (which may run Python
    // code) before the index or slice is checked against the tensor's length.
    static int fastSetItem(PyObject* self, PyObject* key, PyObject* value)
    {
        if constexpr (!std::is_same<T, char>::value) {
            Tensor* tensor = value != nullptr ? exactTensor<T>(self) : nullptr;
            const bool isSlice = PySlice_Check(key);
            if (tensor != nullptr && (isSlice || PyLong_CheckExact(key))) {
                // A conversion that throws (an error of the value's code that
                // is no refusal, see refused) ends the call with that error;
                // one that refuses hands the call to the bound slot.
                constexpr int notServed = 1;
                const int result = withPythonErrors(-1, [&] {
                    Index index;
                    if (!isSlice && !loadInteger(key, false, index.value))
                        return notServed;
                    const bool isIndex = !isSlice;
                    const Tensor* source = isIndex ? nullptr : exactTensor<T>(value);
                    ElementCaster<T> caster;
                    if (source == nullptr && !caster.load(value, false))
                        return notServed;
                    if (isIndex) {
                        elementAt(*tensor, index, "__setitem__()") = static_cast<T>(caster);
                    }
                    else {
                        const auto slice = py::reinterpret_borrow<py::slice>(key);
                        if (source != nullptr)
                            setSliceFromTensor(*tensor, slice, *source);
                        else
                            setSliceFromValue(*tensor, slice, Value<T>{static_cast<T>(caster)});
                    }
                    return 0;
                });
                if (result != notServed)
                    return result;
            }
        }
        return ClassSlots<T>::boundSetItem(self, key, value);
    }

    static PyObject* fastNext(PyObject* self)
    {
        auto* state = static_cast<IteratorState<T>*>(exactInstanceValue(self, ClassSlots<T>::iteratorType));
        if (state == nullptr)
            return ClassSlots<T>::boundNext(self);
        return withPythonErrors<PyObject*>(nullptr, [&]() -> PyObject* {
            if (const T* element = nextElement(*state))
                return toPython(*element);
            py::stop_iteration().set_error();  // as the bound __next__ raises it
            return nullptr;
        });
    }

    // reversed(t) and t.__reversed__(); any other call, such as one with
    // arguments, takes the bound overload.
    static PyObject* fastReversed(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
    {
        if (nargs == 1 && kwnames == nullptr) {
            if (const Tensor* tensor = exactTensor<T>(args[0])) {
                return withPythonErrors<PyObject*>(nullptr,
                                                   [&] { return py::cast(reversed(*tensor)).release().ptr(); });
            }
        }
        return PyObject_Vectorcall(ClassSlots<T>::boundReversed, args, static_cast<size_t>(nargs), kwnames);
    }

    // Hands a new tensor to the instance, as pybind11's new-style constructors
    // do. Python code run while the arguments were converted, or another
    // thread while NumPy cast an array without the interpreter lock, may have
    // initialized the instance meanwhile: this call is then refused, and the
    // instance keeps the tensor it has.
    static void install(py::detail::value_and_holder& self, std::unique_ptr<Tensor> tensor)
    {
        if (self.instance_registered() || self.holder_constructed())
            throw std::runtime_error("__init__(): another call initialized this object meanwhile");
        self.value_ptr() = tensor.get();
        self.type->init_instance(self.inst, &tensor);
    }

    // Tensor_<word>(array) for an ndarray that the array overload is the one
    // to take, with the new-style constructor's steps.
    static int fastInit(PyObject* self, PyObject* args, PyObject* kwargs)
    {
        auto* instance = reinterpret_cast<py::detail::instance*>(self);
        if (Py_TYPE(self) == ClassSlots<T>::tensorType && instance->simple_layout
            && !instance->simple_instance_registered && (kwargs == nullptr || PyDict_GET_SIZE(kwargs) == 0)
            && PyTuple_GET_SIZE(args) == 1) {
            PyObject* argument = PyTuple_GET_ITEM(args, 0);
            constexpr int notAnArray = 1;
            const int result = withPythonErrors(-1, [&] {
                bool matches = false;
                if (!isArrayNotDims<T>(argument, matches))
                    return notAnArray;
                auto valueAndHolder = instance->get_value_and_holder(ClassSlots<T>::typeInfo);
                install(valueAndHolder,
                        tensorFromArray(ArrayInput<T>{py::reinterpret_borrow<py::object>(argument), matches}));
                return 0;
            });
            if (result != notAnArray)
                return result;
        }
        return ClassSlots<T>::boundInit(self, args, kwargs);
    }

    // The iterator class of this element type: module-local, in no scope.
    static void defineIterator()
    {
        py::class_<IteratorState<T>> iterator(py::handle(), "iterator", py::module_local());
        declareOwnLayout(iterator);
        CollectedOwner<IteratorState<T>>::install(iterator);
        iterator.def("__iter__", [](IteratorState<T>& state) -> IteratorState<T>& { return state; })
            .def("__next__", &next);
        auto* type = reinterpret_cast<PyTypeObject*>(iterator.ptr());
        ClassSlots<T>::iteratorType = type;
        ClassSlots<T>::boundNext = type->tp_iternext;
        type->tp_iternext = &fastNext;
        refusePickling(iterator);
        makeImmutable(iterator);
    }

    // Registers Tensor_<word> in module, its members in their fixed order.
    static void define(py::module_& module, const std::string& word)
    {
        defineIterator();
        py::class_<Tensor, Tarn::BaseTensor> cls(module, ("Tensor_" + word).c_str(),
                                                 py::multiple_inheritance(), py::buffer_protocol());
        declareOwnLayout(cls);
        // The constructors are pybind11's new-style ones, written out so that
        // each hands its tensor over through install.
        using py::detail::is_new_style_constructor;
        using Self = py::detail::value_and_holder;
        cls.def("__init__", [](Self& self) { install(self, std::make_unique<Tensor>()); }, is_new_style_constructor())
            .def(
                "__init__",
                [](Self& self, const Dims& dims, Value<T> value) {
                    install(self, std::make_unique<Tensor>(dims.values, value.value));
                },
                is_new_style_constructor(), py::arg("dims"), py::arg("value") = Value<T>{T()})
            .def("__getitem__", &getItem)
            .def("__setitem__", &setItem)
            .def("__len__", [](const Tarn::BaseTensor& tensor) { return tensor.size(); })
            .def("__iter__", &iterate)
            .def("__contains__", &contains)
            .def("__reversed__", &reversed)
            .def("__getitem__", &getSlice)
            .def("__setitem__", &setSliceFromTensor)
            .def("__setitem__", &setSliceFromValue)
            .def("__str__", &text)
            .def("sum", [](const Tensor& tensor, Flag valAbs) { return tensor.sum(valAbs.value); },
                 py::arg("valAbs") = Flag{false})
            .def("mean", [](const Tensor& tensor, Flag valAbs) { return tensor.mean(valAbs.value); },
                 py::arg("valAbs") = Flag{false})
            .def("fill", [](Tensor& tensor, Value<T> value) { tensor.fill(value.value); }, py::arg("value"));

        auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
        type->tp_as_buffer->bf_getbuffer = &getBuffer<T>;
        type->tp_as_buffer->bf_releasebuffer = &releaseBuffer;

        cls.def(
            "__init__", [](Self& self, const ArrayInput<T>& array) { install(self, tensorFromArray(array)); },
            is_new_style_constructor());

        // Every member is bound: the fast paths go in front of the slots that
        // the bound __getitem__, __setitem__ and __init__ gave the type.
        ClassSlots<T>::tensorType = type;
        DeallocUnlessLive<Tensor>::install();
        ClassSlots<T>::typeInfo = py::detail::get_type_info(typeid(Tensor));
        ClassSlots<T>::boundGetItem = type->tp_as_mapping->mp_subscript;
        ClassSlots<T>::boundSetItem = type->tp_as_mapping->mp_ass_subscript;
        ClassSlots<T>::boundInit = type->tp_init;
        type->tp_as_mapping->mp_subscript = &fastGetItem;
        type->tp_as_mapping->mp_ass_subscript = &fastSetItem;
        type->tp_init = &fastInit;
        static PyMethodDef reversedDefinition{};
        ClassSlots<T>::boundReversed = frontMethod(type, "__reversed__", reversedDefinition, &fastReversed);
        makeImmutable(cls);
    }
};

template <class T>
void defineTensorClass(py::module_& module, const std::string& word)
{
    TensorClass<T>::define(module, word);
}

}  // namespace TarnPython
