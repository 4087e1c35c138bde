#include "Slots.h"

#include <string>
#include <unordered_map>

namespace TarnPython TARN_PYTHON_HIDDEN {

namespace {

// Live buffer exports per tensor. Every tensor reachable from Python owns its
// storage block, so counting per tensor guards the memory a view points at.
std::unordered_map<const Tarn::BaseTensor*, std::size_t>& exportCounts()
{
    static std::unordered_map<const Tarn::BaseTensor*, std::size_t> counts;
    return counts;
}

}  // namespace

void refuseWhileExported(const Tarn::BaseTensor& tensor, const char* member)
{
    if (exportCounts().count(&tensor) != 0) {
        PyErr_Format(PyExc_BufferError,
                     "%s(): Existing exports of data: object cannot be re-sized", member);
        throw py::error_already_set();
    }
}

void countExport(const Tarn::BaseTensor& tensor)
{
    ++exportCounts()[&tensor];
}

void releaseBuffer(PyObject*, Py_buffer* view)
{
    auto* record = static_cast<BufferExport*>(view->internal);
    if (record == nullptr)
        return;
    auto& counts = exportCounts();
    const auto found = counts.find(record->tensor);
    if (found != counts.end() && --found->second == 0)
        counts.erase(found);
    delete record;
    view->internal = nullptr;
}

void* emptyBufferAddress()
{
    alignas(16) static unsigned char nothing[16];
    return nothing;
}

PyObject* frontMethod(PyTypeObject* type, const char* name, PyMethodDef& definition, FastMethod fast)
{
    py::object bound = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(type)).attr(name);
    // The docstring lives as long as the method, which is never unregistered.
    definition.ml_name = name;
    definition.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fast));
    definition.ml_flags = METH_FASTCALL | METH_KEYWORDS;
    definition.ml_doc = (new std::string(py::str(bound.attr("__doc__"))))->c_str();
    // Bound to a capsule and given the bound method's module, as pybind11
    // does, so that __self__, __module__ and __qualname__ are the same.
    auto capsule = py::reinterpret_steal<py::object>(PyCapsule_New(&definition, nullptr, nullptr));
    if (!capsule)
        throw py::error_already_set();
    py::object module = bound.attr("__module__");
    auto function = py::reinterpret_steal<py::object>(PyCFunction_NewEx(&definition, capsule.ptr(), module.ptr()));
    if (!function)
        throw py::error_already_set();
    auto method = py::reinterpret_steal<py::object>(PyInstanceMethod_New(function.ptr()));
    if (!method || PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), name, method.ptr()) < 0)
        throw py::error_already_set();
    return bound.release().ptr();
}

}  // namespace TarnPython
