#include "ArrayInput.h"

#include <atomic>
#include <mutex>

namespace TarnPython TARN_PYTHON_HIDDEN {

const py::detail::npy_api& numpyApi()
{
    static std::atomic<bool> loaded{false};
    if (loaded.load(std::memory_order_acquire))
        return py::detail::npy_api::get();

    // pybind11 reads the API inside the initialisation of a static, which
    // must never be waited for with the interpreter lock held, nor reached
    // again by the thread that runs it. So NumPy is imported first, outside
    // any lock of ours: the import runs Python code, which may come back
    // here or start other threads, and Python orders concurrent imports
    // itself. The capsule is checked because pybind11 reads it unchecked (a
    // stand-in module, such as a mock, would crash it).
    static thread_local bool reading = false;
    if (reading)
        throw py::import_error("NumPy is used while this thread imports it");
    const py::object capsule = py::module_::import("numpy.core.multiarray").attr("_ARRAY_API");
    if (!PyCapsule_IsValid(capsule.ptr(), nullptr))
        throw py::import_error("numpy.core.multiarray._ARRAY_API is not NumPy's C API");

    // One thread at a time reads it; the others wait without the interpreter
    // lock, which the reading thread may need. The lock is taken back outside
    // a destructor, since at exit the interpreter ends a daemon thread there
    // by unwinding its stack.
    static std::mutex mutex;
    PyThreadState* state = PyEval_SaveThread();
    mutex.lock();
    PyEval_RestoreThread(state);
    std::lock_guard<std::mutex> hold(mutex, std::adopt_lock);
    if (!loaded.load(std::memory_order_relaxed)) {
        reading = true;
        try {
            py::detail::npy_api::get();
        }
        catch (...) {
            reading = false;
            throw;
        }
        reading = false;
        loaded.store(true, std::memory_order_release);
    }
    return py::detail::npy_api::get();
}

}  // namespace TarnPython
