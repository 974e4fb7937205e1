#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quellrec::bench {

// The name of the design's floor in the tables.
inline constexpr const char* floorName = "(d) design floor (C program)";

// Runs the floor program (store_floor.c) for `rounds` stores of `storedFile`'s bytes into
// `destination` with the working file `workingFile`, names beginning with `namePrefix`;
// its time per round, in seconds. `scratch` receives the program's output.
std::vector<double> runStoreFloor(const std::filesystem::path& workingFile,
                                  const std::filesystem::path& storedFile,
                                  const std::filesystem::path& destination, int rounds,
                                  const std::string& namePrefix,
                                  const std::filesystem::path& scratch);

// The program and its arguments, for a run under another program (a system call count).
std::vector<std::string> storeFloorCommand(const std::filesystem::path& workingFile,
                                           const std::filesystem::path& storedFile,
                                           const std::filesystem::path& destination, int rounds,
                                           const std::string& namePrefix);

} // namespace quellrec::bench
