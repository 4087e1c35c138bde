#include "ArrayInput.h"

#include <atomic>
#include <mutex>

namespace TarnPython TARN_PYTHON_HIDDEN {

const py::detail::npy_api& numpyApi()
{
    static std::atomic<bool> loaded{false};
    if (loaded.load(std::memory_order_acquire))
        return py::detail::npy_api::get();

    // The import runs Python code. On the importing thread that code may
    // come back here (an import hook that constructs a tensor): it gets an
    // error, as it would wait for itself. Other threads may run while the
    // import goes on: they wait for it without the interpreter lock, which
    // the import needs. The lock is always taken after the mutex, never the
    // other way round.
    static thread_local bool importing = false;
    if (importing)
        throw py::import_error("NumPy is used while this thread imports it");
    static std::mutex mutex;
    {
        py::gil_scoped_release unlocked;
        mutex.lock();
    }
    std::lock_guard<std::mutex> hold(mutex, std::adopt_lock);
    if (!loaded.load(std::memory_order_relaxed)) {
        importing = true;
        try {
            py::detail::npy_api::get();
        }
        catch (...) {
            importing = false;
            throw;
        }
        importing = false;
        loaded.store(true, std::memory_order_release);
    }
    return py::detail::npy_api::get();
}

}  // namespace TarnPython
