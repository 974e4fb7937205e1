#pragma once

#include "bench/logger_setup.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace quellrec::bench {

// The hardware-library calls of the logger's measurement cycle, in its order and with its
// arguments, made alone against the simulator: the simulator's share of a cycle. Its
// setup is the logger's (same settings, same configured oscilloscope), so the sequence
// matches the logger's own, which the benchmark checks against the simulator's trace.
struct ReplayRun {
    std::vector<double> cycles;  // seconds per cycle, the first one first
    std::size_t bufferBytes = 0; // the sample buffers the calls fill
};

// `progress`, when given, is called after each cycle with the number of cycles done.
ReplayRun replayHardwareCalls(const RunFiles& files, const std::filesystem::path& scenarioFile,
                              std::uint64_t recordLength, int cycles,
                              const std::filesystem::path& trace = {},
                              const std::function<void(int done)>& progress = {});

} // namespace quellrec::bench
