#pragma once

#include "bench/logger_setup.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quellrec::bench {

// The logger's measurement cycle run in this process, each cycle timed from one
// oscilloscope start to the next (StartTimer).
struct CycleRun {
    std::vector<double> cycles;             // seconds per cycle, the first one first
    std::vector<std::uint64_t> allocations; // operator new calls per cycle, likewise
    // One stored file and its size, when the destination was empty before the run.
    std::uintmax_t fileBytes = 0;
    std::filesystem::path firstFile;
};

// Runs `cycles` cycles with `files` (a fresh destination directory or a full ring);
// `scenarioFile` is written here. With `trace`, the simulator traces every call into it.
CycleRun runLoggerCycles(const RunFiles& files, const std::filesystem::path& scenarioFile,
                         std::uint64_t recordLength, int cycles,
                         const std::filesystem::path& trace = {});

// The bytes of a file the logger stores at `recordLength`, from a short run of its own in
// `root`: what the limits and the floor store.
std::vector<char> storedFileBytes(const std::filesystem::path& root,
                                  const std::filesystem::path& settings,
                                  std::uint64_t recordLength);

} // namespace quellrec::bench
