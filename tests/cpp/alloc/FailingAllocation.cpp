#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations left before operator new throws; negative: unlimited.
long allocationsLeft = -1;

}  // namespace

namespace TarnTest {

FailingAllocation::FailingAllocation(long succeeding)
{
    allocationsLeft = succeeding;
}

FailingAllocation::~FailingAllocation()
{
    allocationsLeft = -1;
}

}  // namespace TarnTest

void* operator new(std::size_t size)
{
    if (allocationsLeft == 0)
        throw std::bad_alloc();
    if (allocationsLeft > 0)
        --allocationsLeft;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// Not inlined, so that the compiler does not pair free() with new itself.
[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
