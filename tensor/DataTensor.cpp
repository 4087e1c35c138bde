/*
 * Rounds the range inward to whole 2 MiB-aligned pages and, on Linux, asks madvise to back them
 * with huge pages; elsewhere it does nothing.
 */
#include "DataTensor.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Tarn {
namespace detail {

void adviseHugePages(const void* address, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t hugePage = std::uintptr_t(1) << 21;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(address);
    // Rounds up and last rounds down: begin 0x201000 with 0x400000 bytes gives first 0x400000 and
    // last 0x600000, one page.
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(hugePage - 1);
    // A range holding no whole huge page gives last <= first and is skipped.
    if (address != nullptr && last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)address;
    (void)bytes;
#endif
}

}  // namespace detail
}  // namespace Tarn
