#pragma once

#include "bench/logger_setup.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quellrec::bench {

// The logger's measurement cycle run in this process, each cycle timed from one
// oscilloscope start to the next (the simulator signals each start).
struct CycleRun {
    std::vector<double> cycles; // seconds per cycle, the first one first
    std::uintmax_t fileBytes = 0;
    std::filesystem::path firstFile; // one stored file, for the limits' bytes
};

// What the timing adds to each cycle: one signal and its handler, in seconds.
double timingSignalSeconds();

// Runs `cycles` cycles with `files` (a fresh destination directory); `scenarioFile` is
// written here. With `trace`, the simulator traces every call into it.
CycleRun runLoggerCycles(const RunFiles& files, const std::filesystem::path& scenarioFile,
                         std::uint64_t recordLength, int cycles,
                         const std::filesystem::path& trace = {});

} // namespace quellrec::bench
