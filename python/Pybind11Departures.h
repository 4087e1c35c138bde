#pragma once
// Where the module departs from pybind11's defaults, each against a fault that
// ordinary Python code reaches through pybind11 2.10. Whoever upgrades
// pybind11 re-checks each of these against the new version; the code of each
// is in this file and Pybind11Departures.cpp unless the entry says otherwise.
//
// - Import: pybind11 cannot run in a sub-interpreter (its state is per
//   process: importing there hung, and so did an error raised there in a
//   module that the main interpreter had imported). The entry point
//   (Module.cpp) refuses it with ImportError (refuseSubInterpreter), and
//   its module definition lets the interpreter call it at every import.
// - Layouts (declareOwnLayout): pybind11 gives every class the layout of
//   its shared base class, and reads an instance's C++ object as the class
//   says. So the interpreter let a Python subclass's __bases__ or __class__
//   be reassigned from one tensor class to another, or a metaclass's mro()
//   put another tensor class in front, and a tensor of one element type was
//   read as another. Each tensor class and iterator class declares a layout
//   of its own (its instances one unused pointer larger), which the
//   interpreter keeps apart in those assignments and in a class's bases.
// - Immutable classes (makeImmutable): the module's own classes cannot be
//   changed from Python, nor can an object's __class__ be assigned into or out
//   of them, for the same reason.
// - pybind11's shared base class (guardSharedBase): creating an instance of
//   a class that derives from no registered class (the base itself, a Python
//   subclass of it, pickle's protocols 0 and 1) threw a C++ exception out of
//   its tp_new and aborted the interpreter; it raises TypeError.
// - Pickling (refusePickling): pickle's protocols 0 and 1 instantiate
//   pybind11's shared base class. The classes refuse __reduce__ with the
//   TypeError that the other protocols raise.
// - Freeing a tensor (DeallocUnlessLive): pybind11 frees an instance's holder
//   between the constructor overloads it tries, so an __init__ that succeeded
//   meanwhile (run by a conversion, or another thread) had its tensor freed
//   while it was handed out. A live instance keeps it.
// - Iterators (CollectedOwner): pybind11's keep_alive holds the tensor from
//   a list the cycle collector cannot see, so a tensor that held its own
//   iterator was never freed. The iterator holds its tensor's object itself
//   and takes part in collection; it leaves the collector before pybind11
//   frees it, which pybind11's dealloc does not.
// - Objects made by __new__ alone (ConstructedOnlyCaster): pybind11 hands a
//   member of such an object uninitialised memory as its C++ object; the
//   module's casters refuse it.
// - Conversion errors (refused): pybind11's casters clear every error of a
//   failed conversion and try the next overload, so Ctrl-C (KeyboardInterrupt)
//   or a MemoryError raised inside __index__ or __float__ came out as
//   "incompatible arguments". The module's casters (Conversions.h,
//   ArrayInput.h) end the call with such an error instead.
// - C++ exceptions in the C slots (withPythonErrors): the fast paths and the
//   buffer protocol translate exceptions as pybind11's dispatcher does, and
//   let the unwinding that ends a thread at interpreter exit pass.
// - NumPy (numpyApi): pybind11 imports NumPy while initialising a C++ static,
//   which deadlocked threads that met there (one holding the interpreter
//   lock) and read a stand-in module's table unchecked. The module reads the
//   few functions it needs from NumPy's table itself, with no lock held.

#include <pybind11/pybind11.h>

#include <Python.h>

#include <exception>
#include <typeinfo>

#define TARN_PYTHON_HIDDEN __attribute__((visibility("hidden")))

namespace TarnPython TARN_PYTHON_HIDDEN {

namespace py = pybind11;

// Import

// Sets ImportError and returns true when the calling thread runs in a
// sub-interpreter.
bool refuseSubInterpreter();

// Classes

// Makes tp_new of pybind11's shared base class refuse a class that derives
// from no registered class. Call it before the module's classes are made,
// which inherit the slot.
void guardSharedBase();

// Gives the instances of cls a layout of their own, distinct from those of
// its base classes and of every other class (two classes that each add
// storage to a common base). Call it right after the class is made, before
// any subclass or instance exists.
void declareOwnLayout(py::handle cls);

// Makes a class of the module immutable, as the interpreter's own types are:
// from Python, neither its attributes nor its bases can be set, nor can an
// object be moved into or out of it by assigning __class__. Call it once
// every member is set.
void makeImmutable(py::handle cls);

// Gives cls a __reduce__ that raises TypeError "cannot pickle '<type>'
// object", so that every pickle protocol and copy.copy refuse its objects
// (a Python subclass may still define its own).
void refusePickling(py::handle cls);

// Sets instead of pybind11's dealloc of the class of C++ type Class one that
// keeps the holder of a live instance. pybind11 calls it when an instance is
// deallocated (its reference count is then 0), and also while an __init__
// call runs, before each further overload it tries, expecting only what an
// earlier attempt of that call left. A holder found there then was given by
// another __init__ that succeeded meanwhile and may already be handed out
// (iterators, buffers): it stays with the live object, and the call fails,
// since the constructors refuse a second tensor and no other overload applies.
template <class Class>
struct DeallocUnlessLive {
    static inline void (*bound)(py::detail::value_and_holder&) = nullptr;

    static void dealloc(py::detail::value_and_holder& self)
    {
        if (self.holder_constructed() && Py_REFCNT(reinterpret_cast<PyObject*>(self.inst)) > 0)
            return;
        bound(self);
    }

    static void install()
    {
        py::detail::type_info* info = py::detail::get_type_info(typeid(Class));
        bound = info->dealloc;
        info->dealloc = &dealloc;
    }
};

// The C++ object of type State in the pybind11 instance self, or null when
// its holder is not constructed. Reads only what the instance's allocation
// cached, so that it may run inside the cycle collector, which may also meet
// the instance between its allocation and the allocation of its layout (all
// zero then).
template <class State>
State* constructedValue(PyObject* self, const py::detail::type_info* info)
{
    auto* instance = reinterpret_cast<py::detail::instance*>(self);
    if (instance->simple_layout)
        return instance->simple_holder_constructed ? static_cast<State*>(instance->simple_value_holder[0]) : nullptr;
    if (instance->nonsimple.values_and_holders == nullptr)
        return nullptr;
    for (auto&& valueAndHolder : py::detail::values_and_holders(instance))
        if (valueAndHolder.type == info)
            return valueAndHolder.holder_constructed() ? valueAndHolder.template value_ptr<State>() : nullptr;
    return nullptr;
}

// Makes the objects of the iterator class of C++ type State, which holds
// the object it iterates in its member owner, take part in the cycle
// collection: they report owner, and when a cycle through them is broken
// State::detach() ends the iteration and lets owner go. Call it right after
// the class is created, before any instance exists.
template <class State>
struct CollectedOwner {
    static inline const py::detail::type_info* info = nullptr;

    static int traverse(PyObject* self, visitproc visit, void* arg)
    {
        if (State* state = constructedValue<State>(self, info))
            Py_VISIT(state->owner.ptr());
        Py_VISIT(Py_TYPE(self));
        return 0;
    }

    static int clear(PyObject* self)
    {
        if (State* state = constructedValue<State>(self, info))
            state->detach();
        return 0;
    }

    // pybind11's dealloc, once the collector no longer tracks the object:
    // destroying State releases owner, which may run Python code that
    // collects, and must not find the object being freed.
    static void dealloc(PyObject* self)
    {
        PyObject_GC_UnTrack(self);
        boundDealloc(self);
    }

    static inline destructor boundDealloc = nullptr;

    static void install(py::handle cls)
    {
        info = py::detail::get_type_info(typeid(State));
        auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
        type->tp_flags |= Py_TPFLAGS_HAVE_GC;
        type->tp_traverse = &traverse;
        type->tp_clear = &clear;
        type->tp_free = PyObject_GC_Del;
        boundDealloc = type->tp_dealloc;
        type->tp_dealloc = &dealloc;
    }
};

// Errors

// Call when a conversion of a user value failed with a Python error set.
// A refusal (any Exception but MemoryError: TypeError, ValueError,
// OverflowError, ...) is cleared and false returned, so that the caster
// refuses the value and the next overload is tried. Anything else
// (KeyboardInterrupt, SystemExit and every other exception that is not an
// Exception, and MemoryError) ends the call: it is thrown on, unchanged, as
// py::error_already_set.
inline bool refused()
{
    if (PyErr_ExceptionMatches(PyExc_Exception) && !PyErr_ExceptionMatches(PyExc_MemoryError)) {
        PyErr_Clear();
        return false;
    }
    throw py::error_already_set();
}

// Sets the Python error for the C++ exception being handled, as pybind11's
// dispatcher does. Call it only inside a catch block.
void setErrorFromCurrentException();

// Returns body(), or failed with the Python error set when body throws a C++
// exception. The unwinding by which the interpreter ends a thread at exit is
// no C++ exception (std::current_exception() holds nothing for it): it
// passes on, as through pybind11's dispatcher.
template <class Result, class Body>
Result withPythonErrors(Result failed, Body&& body)
{
    try {
        return body();
    }
    catch (...) {
        if (!std::current_exception())
            throw;
        setErrorFromCurrentException();
        return failed;
    }
}

// NumPy

// The functions of NumPy's C API that the array constructor calls, from the
// table that NumPy publishes as numpy.core.multiarray._ARRAY_API.
struct NumpyApi {
    PyTypeObject* arrayType;
    PyObject* (*descrFromType)(int type);
    PyObject* (*fromAny)(PyObject* object, PyObject* descr, int minDims, int maxDims, int requirements,
                         PyObject* context);
    PyObject* (*newFromDescr)(PyTypeObject* type, PyObject* descr, int rank, const Py_intptr_t* shape,
                              const Py_intptr_t* strides, void* data, int flags, PyObject* base);
    int (*copyInto)(PyObject* target, PyObject* source);
    unsigned char (*equivTypes)(PyObject* first, PyObject* second);

    // Whether object is an ndarray, of the array type or a subclass.
    bool isArray(PyObject* object) const { return PyObject_TypeCheck(object, arrayType) != 0; }
};

// NumPy's C API, NumPy imported by the first call. Errors of the import end
// the call; a module that publishes no API table raises ImportError, and an
// API older than NumPy 1.7 RuntimeError. A later call tries again.
const NumpyApi& numpyApi();

}  // namespace TarnPython

PYBIND11_NAMESPACE_BEGIN(PYBIND11_NAMESPACE)
PYBIND11_NAMESPACE_BEGIN(detail)

// Takes only objects whose __init__ has run. pybind11 would otherwise hand a
// member of an object that holds no tensor freshly allocated raw memory as
// its tensor, and upcast a null pointer to the virtual base BaseTensor.
template <class Class>
class ConstructedOnlyCaster : public type_caster_base<Class> {
public:
    bool load(handle source, bool convert)
    {
        const type_info* registered = get_type_info(typeid(Class));
        if (source && registered != nullptr && PyType_IsSubtype(Py_TYPE(source.ptr()), registered->type)) {
            for (auto&& valueAndHolder : values_and_holders(reinterpret_cast<instance*>(source.ptr())))
                if (!valueAndHolder.holder_constructed())
                    return false;
        }
        return type_caster_base<Class>::load(source, convert);
    }
};

PYBIND11_NAMESPACE_END(detail)
PYBIND11_NAMESPACE_END(PYBIND11_NAMESPACE)
