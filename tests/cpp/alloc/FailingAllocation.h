#pragma once
// The test program replaces the global operator new with one that can be told
// to fail (FailingAllocation.cpp); unarmed it behaves as the standard one.

#include <functional>
#include <new>

#include "TestSupport.h"

namespace TarnTest {

// While it lives, the next `succeeding` allocations succeed and every further
// one throws std::bad_alloc.
class FailingAllocation {
public:
    explicit FailingAllocation(long succeeding);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};

// Runs change with its first, second, ... allocation failing until it
// succeeds; after each failed run t must be as it was (see expectUnchanged).
// Returns the number of failed runs.
template <class T>
int failEachAllocation(const Tarn::Tensor<T>& t, const std::function<void()>& change)
{
    const Snapshot<T> before(t);
    for (int k = 0; k < 1000; ++k) {
        try {
            FailingAllocation failure(k);
            change();
            return k;
        }
        catch (const std::bad_alloc&) {
        }
        SCOPED_TRACE(::testing::Message() << "after " << k << " allocations");
        expectUnchanged(t, before);
    }
    ADD_FAILURE() << "the change never succeeded";
    return 0;
}

}  // namespace TarnTest
