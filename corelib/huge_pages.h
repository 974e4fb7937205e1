#pragma once

// A hint for the large chunk copies of the tree: the library's own, as it links nothing of
// the program that uses it.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace riff {

// Asks for transparent huge pages for a large allocation before its first touch: a copy of
// 40 MB of samples takes some 10000 page faults with 4 KiB pages and 20 with 2 MiB ones.
// Only whole huge pages inside the range are advised, and it stays a hint: where the kernel
// offers none, ordinary pages work as well.
inline void adviseHugePages(const void* data, std::size_t bytes) {
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(hugePage - 1);
    if (end > begin) {
        static_cast<void>(madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
    }
}

} // namespace riff
