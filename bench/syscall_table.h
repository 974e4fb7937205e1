#pragma once

#include "bench/syscall_count.h"
#include "bench/timing_table.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quellrec::bench {

// The system calls per cycle of the logger binary, the floor and the limits, counted apart
// from the timing runs (strace slows every call).
struct SyscallRow {
    Variant variant;
    std::optional<SyscallCounts> counts; // none where strace cannot count
};

// At `recordLength`, in `root` (a tmpfs where there is one: the counts do not depend on the
// file system), in a fresh directory and in a full ring.
std::vector<SyscallRow> countCycleSyscalls(const std::filesystem::path& root,
                                           const std::filesystem::path& settings,
                                           std::uint64_t recordLength, int shortRun, int longRun);

} // namespace quellrec::bench
