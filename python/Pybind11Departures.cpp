#include "Pybind11Departures.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace TarnPython TARN_PYTHON_HIDDEN {

bool refuseSubInterpreter()
{
    if (PyInterpreterState_Get() == PyInterpreterState_Main())
        return false;
    PyErr_SetString(PyExc_ImportError, "libTarn cannot be loaded in a sub-interpreter");
    return true;
}

namespace {

// The classes registered with pybind11 (in this module or another) that the
// sequence of classes mro holds, in address order; null with the Python error
// set on failure.
bool registeredClasses(PyObject* mro, std::vector<PyObject*>& classes)
{
    auto items = py::reinterpret_steal<py::object>(PySequence_Fast(mro, "mro() returned no sequence"));
    if (!items)
        return false;
    const auto& registered = py::detail::get_internals().registered_types_py;
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.ptr());
    for (Py_ssize_t k = 0; k < count; ++k) {
        PyObject* item = PySequence_Fast_GET_ITEM(items.ptr(), k);
        const auto found = registered.find(reinterpret_cast<PyTypeObject*>(item));
        if (found != registered.end() && found->second.size() == 1
            && reinterpret_cast<PyObject*>(found->second.front()->type) == item)
            classes.push_back(item);
    }
    std::sort(classes.begin(), classes.end());
    return true;
}

// mro() of the metaclass: type's own, refused when the class is being given
// new bases (it has an MRO already) and the registered classes it derives
// from would change. The interpreter then restores the old bases.
PyObject* checkedMro(PyObject* cls, PyObject*)
{
    static PyObject* typeMro = PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyType_Type), "mro");
    if (typeMro == nullptr)
        return nullptr;
    auto mro = py::reinterpret_steal<py::object>(PyObject_CallOneArg(typeMro, cls));
    PyObject* current = reinterpret_cast<PyTypeObject*>(cls)->tp_mro;
    if (!mro || current == nullptr)
        return mro.release().ptr();
    std::vector<PyObject*> before;
    std::vector<PyObject*> after;
    if (!registeredClasses(current, before) || !registeredClasses(mro.ptr(), after))
        return nullptr;
    if (before != after) {
        PyErr_Format(PyExc_TypeError, "%.200s: the new bases would change which libTarn classes it derives from",
                     reinterpret_cast<PyTypeObject*>(cls)->tp_name);
        return nullptr;
    }
    return mro.release().ptr();
}

PyObject* refuseReduce(PyObject* self, PyObject*)
{
    PyErr_Format(PyExc_TypeError, "cannot pickle '%.200s' object", Py_TYPE(self)->tp_name);
    return nullptr;
}

}  // namespace

py::handle classMetaclass()
{
    static PyObject* metaclass = [] {
        static PyMethodDef methods[] = {
            {"mro", &checkedMro, METH_NOARGS, "Return a type's method resolution order."},
            {nullptr, nullptr, 0, nullptr},
        };
        static PyType_Slot slots[] = {
            {Py_tp_methods, methods},
            {0, nullptr},
        };
        // Not a base type: no metaclass derived from it can put another mro()
        // in front of its own.
        static PyType_Spec spec = {"libTarn.pybind11_type", 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
                                   slots};
        auto base = py::reinterpret_borrow<py::object>(
            reinterpret_cast<PyObject*>(py::detail::get_internals().default_metaclass));
        PyObject* type = PyType_FromSpecWithBases(&spec, py::make_tuple(base).ptr());
        if (type == nullptr)
            throw py::error_already_set();
        return type;
    }();
    return metaclass;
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
