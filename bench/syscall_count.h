#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quellrec::bench {

// System calls per cycle, by name.
struct SyscallCounts {
    double perCycle = 0;
    std::map<std::string, double> byName;
};

// What a program needs to run `cycles` cycles: its command line and environment.
struct CountedCommand {
    std::vector<std::string> command;
    std::vector<std::string> environment;
};

// Counts the system calls that `command` makes per cycle with strace (-f -c): once for
// `shortRun` cycles and once for `longRun`, the difference divided by the difference of the
// cycles, so that what the start and the end of a run cost cancels; the median of three
// such pairs. `prepare` is called
// before each run, with its cycles, and gives the command. Nothing when strace is not
// installed or cannot trace here.
std::optional<SyscallCounts> countSyscalls(const std::function<CountedCommand(int cycles)>& prepare,
                                           int shortRun, int longRun,
                                           const std::filesystem::path& scratch);

// The counts as a table cell: "14.0: openat 2, close 2, ..." (most frequent first).
std::string describeCounts(const SyscallCounts& counts);

} // namespace quellrec::bench
