// The extension module libTarn: its entry point, the class BaseTensor and the
// registration of the eleven tensor classes.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "Conversions.h"
#include "Slots.h"
#include "TensorClasses.h"

namespace TarnPython TARN_PYTHON_HIDDEN {

using Tarn::BaseTensor;

// The readable C++ name of the element type ("float", "unsigned long long").
std::string elementTypeName(const BaseTensor& tensor)
{
    const char* mangled = tensor.getType().name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

void defineBaseTensor(py::module_& module)
{
    using Sync = void (BaseTensor::*)() const;
    py::class_<BaseTensor> cls(module, "BaseTensor");
    cls
        .def("empty", &BaseTensor::empty)
        .def("dimX", &BaseTensor::dimX)
        .def("dimY", &BaseTensor::dimY)
        .def("dimD", &BaseTensor::dimD)
        .def("dimZ", &BaseTensor::dimZ)
        .def("dimB", &BaseTensor::dimB)
        .def("size", &BaseTensor::size)
        .def(
            "resize",
            [](BaseTensor& tensor, const Dims& dims) {
                refuseWhileExported(tensor, "resize");
                tensor.resize(dims.values);
            },
            py::arg("dims"))
        .def("reshape", [](BaseTensor& tensor, const Dims& dims) { tensor.reshape(dims.values); }, py::arg("dims"))
        .def("clear",
             [](BaseTensor& tensor) {
                 refuseWhileExported(tensor, "clear");
                 tensor.clear();
             })
        .def("synchronizeDToH", static_cast<Sync>(&BaseTensor::synchronizeDToH))
        .def("synchronizeHToD", static_cast<Sync>(&BaseTensor::synchronizeHToD))
        .def("synchronizeDToHBased", &BaseTensor::synchronizeDToHBased)
        .def("synchronizeHBasedToD", &BaseTensor::synchronizeHBasedToD)
        .def("synchronizeDBasedToH", &BaseTensor::synchronizeDBasedToH)
        .def("synchronizeHToDBased", &BaseTensor::synchronizeHToDBased)
        // Returns self: the returned reference is the receiver, whose Python
        // object already exists.
        .def(
            "op_assign",
            [](BaseTensor& tensor, const BaseTensor& other) -> BaseTensor& { return tensor = other; },
            py::return_value_policy::reference)
        .def("nbDims", &BaseTensor::nbDims)
        .def("dims", &BaseTensor::dims)
        // dev is taken by the module's integer rule (Value<int>), whose
        // conversion errors that are no refusal end the call.
        .def(
            "isValid", [](const BaseTensor& tensor, Value<int> dev) { return tensor.isValid(dev.value); },
            py::arg("dev") = Value<int>{-1})
        .def(
            "setValid", [](BaseTensor& tensor, Value<int> dev) { tensor.setValid(dev.value); },
            py::arg("dev") = Value<int>{-1})
        .def("getType", &elementTypeName)
        .def("getTypeName", &BaseTensor::getTypeName);
    refusePickling(cls);
    makeImmutable(cls);
}

void defineModule(py::module_& module)
{
    guardSharedBase();
    defineBaseTensor(module);
#define TARN_PYTHON_DEFINE(T, word) defineTensorClass<T>(module, word);
    TARN_PYTHON_TYPES(TARN_PYTHON_DEFINE)
#undef TARN_PYTHON_DEFINE
}

py::module_::module_def moduleDefinition;

}  // namespace TarnPython

// The entry point. It does what pybind11's PYBIND11_MODULE entry does, and also
// turns a failure of the binding state or of the module creation, and an
// exception of any type, into ImportError: no C++ exception leaves it.
// The interpreter calls it at every import of the module in a new module
// object: in a sub-interpreter, which it refuses, and in the main
// interpreter again once the module left sys.modules, which gets the module
// made first. (pybind11's definition says the module cannot be made again,
// and the interpreter would then give a sub-interpreter a copy of the main
// interpreter's module without calling here.)
extern "C" PYBIND11_EXPORT PyObject* PyInit_libTarn();
extern "C" PYBIND11_EXPORT PyObject* PyInit_libTarn()
{
    PYBIND11_CHECK_PYTHON_VERSION
    if (TarnPython::refuseSubInterpreter())
        return nullptr;
    static PyObject* made = nullptr;
    if (made != nullptr) {
        Py_INCREF(made);
        return made;
    }
    try {
        PYBIND11_ENSURE_INTERNALS_READY
        auto module = pybind11::module_::create_extension_module("libTarn", nullptr,
                                                                 &TarnPython::moduleDefinition);
        TarnPython::defineModule(module);
        TarnPython::moduleDefinition.m_size = 0;
        made = module.inc_ref().ptr();
        return module.ptr();
    }
    PYBIND11_CATCH_INIT_EXCEPTIONS
    catch (...) {
        PyErr_SetString(PyExc_ImportError, "initialization failed: unknown exception");
        return nullptr;
    }
}
