#pragma once

// What a disk holds after a power cut, looked at as the logger host meets it at its next
// start: the boot's file system check recovers the journal, the destination is mounted, and
// the logger starts on it again.

#include "tests/system/support/logger_run.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quellrec::reliability {

struct CutFindings {
    // e2fsck -fn on the disk as cut, before any recovery: reported, not judged, since it sees
    // the state the journal has still to complete.
    int fsckAsCut = -1;
    // e2fsck -p, which recovers the journal and mends what is safe to mend, as the boot does.
    int fsckPreen = -1;
    // What must never be: files under a measurement's name that are not whole measurements
    // ("NAME: why"), files listed before the cut that the disk lacks though it keeps older
    // ones and they were not the newest, and anything else (the checks, stray entries).
    std::vector<std::string> falseFiles;
    std::vector<std::string> lost;
    std::vector<std::string> faults;
    std::size_t measurements = 0; // whole files under a measurement's name
    std::size_t leftovers = 0;    // .NAME.part, which the next start deletes
    // Whether the newest name listed before the cut is missing: its rename may not have
    // reached the disk yet. Every older one must be there, unless the ring deleted it.
    bool lostNewest = false;
};

// Checks the disk image `image` (a copy: recovering the journal changes it) on the empty
// directory `mountPoint`; files are read as copies in the directory `scratch`.
// `listedBefore`: the destination's names just before the cut. `samples`: the record length
// every stored channel must hold.
CutFindings checkCut(const std::filesystem::path& image, const std::filesystem::path& mountPoint,
                     const std::filesystem::path& scratch, std::vector<std::string> listedBefore,
                     std::uint64_t samples);

// Runs the logger in `workspace` (whose scenario stops it after its first store) on the
// destination of the recovered `image`, mounted read-write on `mountPoint`: it must start
// cleanly, delete the leftovers, store a whole file and leave a consistent file system.
// Empty when it did; else what went wrong.
std::vector<std::string> restartFaults(const std::filesystem::path& image,
                                       const std::filesystem::path& mountPoint,
                                       const systest::Workspace& workspace,
                                       systest::RunOptions options, std::uint64_t samples);

// The names of `directory` that are measurement names, sorted.
std::vector<std::string> measurementNames(const std::filesystem::path& directory);

} // namespace quellrec::reliability
