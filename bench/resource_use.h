#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quellrec::bench {

// The logger binary's memory and writes over one run of `cycles` cycles (at least 3), read
// while it stands still (it stops itself) after its first two cycles and after the last.
struct ResourceFigures {
    long long peakFirstKiB = 0;  // peak resident size after the first cycle
    long long peakSteadyKiB = 0; // after the last
    std::uintmax_t fileBytes = 0;
    // The binary's mean cycle over the same cycles, a check on the in-process figures.
    double cycleSeconds = 0;
    // Per stored file from the first cycle's end to the last one's:
    double writeBytes = 0;          // /proc/PID/io write_bytes: bytes sent towards the device
    double cancelledWriteBytes = 0; // dirty bytes dropped before they were written
    // The destination's block device counter: shared with every other writer of the
    // machine, and without the writeback of what is still dirty.
    std::optional<double> deviceBytes;
};

// `working` is the working copy's path, `destination` the (empty) destination directory.
ResourceFigures measureResources(const std::filesystem::path& directory,
                                 const std::filesystem::path& settingsFile,
                                 const std::filesystem::path& working,
                                 const std::filesystem::path& destination,
                                 std::uint64_t recordLength, int cycles);

// The simulator's own memory in the hardware calls of `cycles` cycles alone, in a process
// of their own: its peak beyond the process's start and the sample buffers, in KiB.
struct SimulatorMemory {
    long long firstKiB = 0;
    long long steadyKiB = 0;
    std::size_t bufferBytes = 0;
};

SimulatorMemory measureSimulatorMemory(const std::filesystem::path& directory,
                                       const std::filesystem::path& settingsFile,
                                       std::uint64_t recordLength, int cycles);

} // namespace quellrec::bench
