#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace quellrec::memory {

// Asks for transparent huge pages for a large allocation before its first touch. At 1e7
// samples the first cycle fills some 80 MB of fresh memory, and with 4 KiB pages the page
// faults alone took about a third of it; with 2 MiB pages there are 512 times fewer. Only
// whole huge pages inside the range are advised, and it stays a hint: where the kernel
// offers none, nothing changes.
inline void adviseHugePages(const void* data, std::size_t bytes) {
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(hugePage - 1);
    if (end > begin) {
        // A refused hint leaves ordinary pages, which work as well.
        static_cast<void>(madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
    }
}

} // namespace quellrec::memory
