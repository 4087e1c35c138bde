#pragma once
// Type slots of the tensor classes written against the C API: the buffer
// protocol, and the fast paths of t[i], t[i] = v and next(iterator).
//
// A fast path serves only the common case (an instance of the class itself
// with its tensor, an exact int index within range, a value that the first
// overload pass takes as it is) and hands every other call to the bound
// overloads, so that every error and every overload outcome stays theirs.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "Conversions.h"
#include "Tensor.h"

namespace TarnPython TARN_PYTHON_HIDDEN {

// Raises BufferError (through pybind11::error_already_set) when a buffer of
// tensor is exported: the member named would move or free the memory that
// the consumer still holds.
void refuseWhileExported(const Tarn::BaseTensor& tensor, const char* member);

// One live buffer export: which tensor, and the shape and strides handed out,
// those of up to four dims inside the record, so that the export of such a
// tensor makes one allocation.
class BufferExport {
public:
    BufferExport(const Tarn::BaseTensor& tensor, std::size_t ndim)
        : tensor(&tensor), ndim(ndim), outside(ndim > insideDims ? new Py_ssize_t[2 * ndim] : nullptr)
    {
    }

    Py_ssize_t* shape() { return outside ? outside.get() : inside; }
    Py_ssize_t* strides() { return shape() + ndim; }

    const Tarn::BaseTensor* const tensor;
    const std::size_t ndim;

private:
    static constexpr std::size_t insideDims = 4;
    std::unique_ptr<Py_ssize_t[]> outside;
    Py_ssize_t inside[2 * insideDims];
};

// Counts a new export of tensor; releaseBuffer counts it off.
void countExport(const Tarn::BaseTensor& tensor);

// bf_releasebuffer of every tensor class.
void releaseBuffer(PyObject* exporter, Py_buffer* view);

// The address handed out for a buffer without elements: valid, never read.
void* emptyBufferAddress();

// The value pointer of a pybind11 instance of exactly type whose holder is
// constructed; null otherwise.
inline void* exactInstanceValue(PyObject* object, PyTypeObject* type)
{
    if (Py_TYPE(object) != type)
        return nullptr;
    auto* instance = reinterpret_cast<py::detail::instance*>(object);
    if (!instance->simple_layout || !instance->simple_holder_constructed)
        return nullptr;
    return instance->simple_value_holder[0];
}

// The struct-module format of T: "f", "d", or by width and signedness
// "b"/"B", "h"/"H", "i"/"I", "q"/"Q" (char is signed here and takes "b").
template <class T>
const char* bufferFormat()
{
    if constexpr (std::is_same<T, float>::value)
        return "f";
    else if constexpr (std::is_same<T, double>::value)
        return "d";
    else {
        static_assert(std::is_integral<T>::value, "numeric element types only");
        constexpr bool isSigned = std::is_signed<T>::value;
        switch (sizeof(T)) {
        case 1: return isSigned ? "b" : "B";
        case 2: return isSigned ? "h" : "H";
        case 4: return isSigned ? "i" : "I";
        default: return isSigned ? "q" : "Q";
        }
    }
}

// Iteration state: the tensor, with its Python object owner, which the
// iterator keeps alive, and the index of the next element, checked against
// the tensor's current elements at every step, so that a resize or clear
// during the iteration ends it or yields the current values, never memory
// the block no longer holds.
template <class T>
struct IteratorState {
    Tarn::Tensor<T>* tensor;
    py::object owner;
    std::size_t index = 0;
    bool done = false;

    // Ends the iteration for good and lets the tensor go (when the cycle
    // collector breaks a cycle through the iterator; code that the release
    // runs may still reach the iterator).
    void detach()
    {
        done = true;
        tensor = nullptr;
        py::object released = std::move(owner);
    }
};

// The next element, or null once the iteration has ended (for good).
template <class T>
const T* nextElement(IteratorState<T>& state)
{
    if (!state.done) {
        const Tarn::Tensor<T>& tensor = *state.tensor;
        const std::vector<T>& elements = tensor.storage->materialize();
        const std::size_t position = static_cast<std::size_t>(tensor.storageOffset) + state.index;
        if (state.index < tensor.size() && position < elements.size()) {
            ++state.index;
            return &elements[position];
        }
        state.done = true;
    }
    return nullptr;
}

// The slots of one tensor class and of its iterator class: the Python types,
// and the slots that the bound members gave them, to which the fast paths
// hand every case they do not serve.
template <class T>
struct ClassSlots {
    static inline PyTypeObject* tensorType = nullptr;
    static inline const py::detail::type_info* typeInfo = nullptr;
    static inline PyTypeObject* iteratorType = nullptr;
    static inline binaryfunc boundGetItem = nullptr;
    static inline objobjargproc boundSetItem = nullptr;
    static inline iternextfunc boundNext = nullptr;
    static inline initproc boundInit = nullptr;
    static inline PyObject* boundReversed = nullptr;
};

// A method of a class written against the C API: called as method(self,
// *args, **kwargs), with the arguments in vectorcall form.
using FastMethod = PyObject* (*)(PyObject* capsule, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// Puts fast in front of the bound method name of type and returns the bound
// method, to which fast hands every call it does not serve. The method keeps
// the docstring, module and qualified name of the bound one.
PyObject* frontMethod(PyTypeObject* type, const char* name, PyMethodDef& definition, FastMethod fast);

// The tensor of the exact instance object of the class of T, or null.
template <class T>
Tarn::Tensor<T>* exactTensor(PyObject* object)
{
    return static_cast<Tarn::Tensor<T>*>(exactInstanceValue(object, ClassSlots<T>::tensorType));
}

// The storage index of element index of the exact instance self, when t[index]
// may be served directly; elements is set to the block's elements.
template <class T>
bool directPosition(PyObject* self, PyObject* key, std::vector<T>*& elements, std::size_t& position)
{
    if (!PyLong_CheckExact(key))
        return false;
    Tarn::Tensor<T>* tensor = exactTensor<T>(self);
    if (tensor == nullptr || tensor->storage->pendingSize != 0)
        return false;
    const Py_ssize_t index = PyLong_AsSsize_t(key);
    if (index == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= tensor->size())
        return false;
    elements = &tensor->storage->elements;
    position = static_cast<std::size_t>(tensor->storageOffset) + static_cast<std::size_t>(index);
    return position < elements->size();
}

// bf_getbuffer: the tensor's elements in place, writable, C-contiguous. A
// consumer that asks for strides gets the dims reversed as the shape (slowest
// first) and their strides; one that does not gets the elements as one
// contiguous dimension (with that shape when it asks for one). A tensor
// without dims exports one dimension of extent 0; a buffer without elements
// points at a valid address that holds none of them. A request for Fortran
// order is refused unless the elements are in Fortran order as well.
template <class T>
int getBuffer(PyObject* exporter, Py_buffer* view, int flags)
{
    if (view == nullptr) {
        PyErr_SetString(PyExc_BufferError, "getbuffer(): view is null");
        return -1;
    }
    view->obj = nullptr;
    return withPythonErrors(-1, [&] {
        // The exact class's instances skip pybind11's lookup of the C++ type.
        Tarn::Tensor<T>* tensor = exactTensor<T>(exporter);
        py::detail::make_caster<Tarn::Tensor<T>> caster;
        if (tensor == nullptr) {
            if (!caster.load(exporter, false)) {
                PyErr_SetString(PyExc_BufferError, "getbuffer(): the object holds no tensor");
                return -1;
            }
            tensor = &py::detail::cast_op<Tarn::Tensor<T>&>(caster);
        }
        std::vector<T>& elements = tensor->checkedElements("getbuffer()");

        const std::vector<unsigned int>& dims = tensor->dims();
        const Py_ssize_t itemSize = sizeof(T);
        const auto count = static_cast<Py_ssize_t>(tensor->size());
        const bool withStrides = (flags & PyBUF_STRIDES) == PyBUF_STRIDES;
        const bool byDims = withStrides && !dims.empty();
        auto record = std::make_unique<BufferExport>(*tensor, byDims ? dims.size() : 1);
        Py_ssize_t* shape = record->shape();
        Py_ssize_t* strides = record->strides();
        if (byDims) {
            std::copy(dims.rbegin(), dims.rend(), shape);
            Py_ssize_t stride = itemSize;
            for (std::size_t k = dims.size(); k-- > 0;) {
                strides[k] = stride;
                // Only where a zero extent leaves no elements can a stride
                // pass the largest Py_ssize_t; 0 stands in for it and the
                // slower ones, as any stride does in an empty buffer.
                if (__builtin_mul_overflow(stride, shape[k], &stride))
                    stride = 0;
            }
        }
        else {
            shape[0] = count;
            strides[0] = itemSize;
        }
        view->buf = count != 0 ? static_cast<void*>(elements.data() + tensor->storageOffset) : emptyBufferAddress();
        view->len = itemSize * count;
        view->readonly = 0;
        view->itemsize = itemSize;
        view->format = (flags & PyBUF_FORMAT) == PyBUF_FORMAT ? const_cast<char*>(bufferFormat<T>()) : nullptr;
        view->ndim = static_cast<int>(record->ndim);
        view->shape = (flags & PyBUF_ND) == PyBUF_ND ? shape : nullptr;
        view->strides = withStrides ? strides : nullptr;
        view->suboffsets = nullptr;
        if ((flags & PyBUF_F_CONTIGUOUS) == PyBUF_F_CONTIGUOUS && !PyBuffer_IsContiguous(view, 'F')) {
            PyErr_SetString(PyExc_BufferError, "getbuffer(): the elements are not in Fortran order");
            return -1;
        }
        countExport(*tensor);
        view->obj = exporter;
        Py_INCREF(exporter);
        view->internal = record.release();
        return 0;
    });
}

}  // namespace TarnPython

PYBIND11_NAMESPACE_BEGIN(PYBIND11_NAMESPACE)
PYBIND11_NAMESPACE_BEGIN(detail)

// An iterator object made by __new__ alone holds no state: its members refuse it.
template <class T>
class type_caster<TarnPython::IteratorState<T>> : public ConstructedOnlyCaster<TarnPython::IteratorState<T>> {};

PYBIND11_NAMESPACE_END(detail)
PYBIND11_NAMESPACE_END(PYBIND11_NAMESPACE)
