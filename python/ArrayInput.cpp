#include "ArrayInput.h"

#include <cstddef>
#include <stdexcept>

namespace TarnPython TARN_PYTHON_HIDDEN {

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
