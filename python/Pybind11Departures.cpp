#include "Pybind11Departures.h"

#include <cstddef>
#include <stdexcept>

namespace TarnPython TARN_PYTHON_HIDDEN {

bool refuseSubInterpreter()
{
    if (PyInterpreterState_Get() == PyInterpreterState_Main())
        return false;
    PyErr_SetString(PyExc_ImportError, "libTarn cannot be loaded in a sub-interpreter");
    return true;
}

namespace {

newfunc boundNewInstance = nullptr;

// tp_new of pybind11's shared base class: pybind11's, for a class that
// derives from a registered class; TypeError for any other, for which
// pybind11 would throw out of the slot.
PyObject* newInstance(PyTypeObject* type, PyObject* args, PyObject* kwargs)
{
    return withPythonErrors<PyObject*>(nullptr, [&]() -> PyObject* {
        if (py::detail::all_type_info(type).empty()) {
            PyErr_Format(PyExc_TypeError, "cannot create '%.200s' instances", type->tp_name);
            return nullptr;
        }
        return boundNewInstance(type, args, kwargs);
    });
}

PyObject* refuseReduce(PyObject* self, PyObject*)
{
    PyErr_Format(PyExc_TypeError, "cannot pickle '%.200s' object", Py_TYPE(self)->tp_name);
    return nullptr;
}

}  // namespace

void guardSharedBase()
{
    auto* base = reinterpret_cast<PyTypeObject*>(py::detail::get_internals().instance_base);
    if (base->tp_new != &newInstance) {
        boundNewInstance = base->tp_new;
        base->tp_new = &newInstance;
    }
}

void declareOwnLayout(py::handle cls)
{
    reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_basicsize += static_cast<Py_ssize_t>(sizeof(void*));
}

void makeImmutable(py::handle cls)
{
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    type->tp_flags |= Py_TPFLAGS_IMMUTABLETYPE;
    PyType_Modified(type);
}

void refusePickling(py::handle cls)
{
    static PyMethodDef definition{"__reduce__", &refuseReduce, METH_NOARGS, "Objects of this class cannot be pickled."};
    auto method = py::reinterpret_steal<py::object>(
        PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(cls.ptr()), &definition));
    if (!method || PyObject_SetAttrString(cls.ptr(), "__reduce__", method.ptr()) < 0)
        throw py::error_already_set();
}

void setErrorFromCurrentException()
{
    auto& local = py::detail::get_local_internals().registered_exception_translators;
    if (py::detail::apply_exception_translators(local))
        return;
    auto& global = py::detail::get_internals().registered_exception_translators;
    if (py::detail::apply_exception_translators(global))
        return;
    PyErr_SetString(PyExc_SystemError, "Exception escaped from default exception translator!");
}

namespace {

// Positions of the functions in NumPy's API table, the same in every NumPy
// since 1.7.
enum ApiIndex : std::size_t {
    arrayTypeIndex = 2,
    descrFromTypeIndex = 45,
    fromAnyIndex = 69,
    copyIntoIndex = 82,
    newFromDescrIndex = 94,
    equivTypesIndex = 182,
    featureVersionIndex = 211,
};

template <class Entry>
Entry entry(void** table, ApiIndex index)
{
    return reinterpret_cast<Entry>(table[index]);
}

}  // namespace

// Filled by the first call whose import succeeds. Every call holds the
// interpreter lock, and nothing from the reading of the table to the end of
// its filling runs Python code, so no other thread sees it half filled. No
// lock of ours is held while the import runs Python code, which may call
// here again, start and join threads that do, or fork.
const NumpyApi& numpyApi()
{
    static NumpyApi api;
    static bool loaded = false;
    if (loaded)
        return api;

    const py::module_ module = py::module_::import("numpy.core.multiarray");
    auto capsule = py::reinterpret_steal<py::object>(PyObject_GetAttrString(module.ptr(), "_ARRAY_API"));
    if (!capsule) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            throw py::error_already_set();
        PyErr_Clear();
    }
    if (!capsule || !PyCapsule_IsValid(capsule.ptr(), nullptr))
        throw py::import_error("numpy.core.multiarray._ARRAY_API is not NumPy's C API");
    void** table = static_cast<void**>(PyCapsule_GetPointer(capsule.ptr(), nullptr));
    if (entry<unsigned int (*)()>(table, featureVersionIndex)() < 0x7)
        throw std::runtime_error("pybind11 numpy support requires numpy >= 1.7.0");
    api.arrayType = entry<PyTypeObject*>(table, arrayTypeIndex);
    api.descrFromType = entry<decltype(api.descrFromType)>(table, descrFromTypeIndex);
    api.fromAny = entry<decltype(api.fromAny)>(table, fromAnyIndex);
    api.newFromDescr = entry<decltype(api.newFromDescr)>(table, newFromDescrIndex);
    api.copyInto = entry<decltype(api.copyInto)>(table, copyIntoIndex);
    api.equivTypes = entry<decltype(api.equivTypes)>(table, equivTypesIndex);
    loaded = true;
    return api;
}

}  // namespace TarnPython
