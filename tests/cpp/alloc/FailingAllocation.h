#pragma once
// The test program replaces the global operator new with one that can be told
// to fail (FailingAllocation.cpp); unarmed it behaves as the standard one.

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

}  // namespace TarnTest
