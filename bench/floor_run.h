#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quellrec::bench {

// The names of the design's floor in the tables: the design's system calls alone, and with the
// three checks the logger adds (the destination's and the lock file's paths, the working
// file's path before a write in place).
inline constexpr const char* floorName = "(d) design floor (C program)";
inline constexpr const char* checkedFloorName = "(e) (d) + the logger's 3 checks";

// Which of the two a run of the floor program is.
enum class FloorChecks { none, logger };

// Runs the floor program (store_floor.c) for `rounds` stores of `storedFile`'s bytes into
// `destination` with the working file `workingFile`, names beginning with `namePrefix`;
// its time per round, in seconds. `scratch` receives the program's output.
std::vector<double> runStoreFloor(FloorChecks checks, const std::filesystem::path& workingFile,
                                  const std::filesystem::path& storedFile,
                                  const std::filesystem::path& destination, int rounds,
                                  const std::string& namePrefix,
                                  const std::filesystem::path& scratch);

// The program and its arguments, for a run under another program (a system call count).
std::vector<std::string> storeFloorCommand(FloorChecks checks,
                                           const std::filesystem::path& workingFile,
                                           const std::filesystem::path& storedFile,
                                           const std::filesystem::path& destination, int rounds,
                                           const std::string& namePrefix);

} // namespace quellrec::bench
