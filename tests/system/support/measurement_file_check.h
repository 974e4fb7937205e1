#pragma once

// What a stored measurement file must be after any end of a run, a killed one included.

#include "tests/system/support/logger_run.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quellrec::systest {

// The serial number of the oscilloscope of quickScenario(), which stores the files of the
// runs that check them.
std::string quickScopeSerial();

// Empty when `file` opens with the logger's own loading code and holds a whole measurement:
// its name is the one its time and `serial` make, and every channel that `channels` lists
// holds samples whose count is `samples` and whose bytes match their count and sample width.
// Else the fault.
std::string measurementFault(const std::filesystem::path& file,
                             const std::vector<std::uint32_t>& channels, std::uint64_t samples,
                             const std::string& serial = quickScopeSerial());

// Empty when `directory` holds nothing but whole measurements (as measurementFault checks
// them); else the first fault.
std::string destinationFault(const std::filesystem::path& directory,
                             const std::vector<std::uint32_t>& channels, std::uint64_t samples);

// The names in `directory` that are neither a measurement file nor one of `expected`.
std::vector<std::string> strayNames(const std::filesystem::path& directory,
                                    const std::vector<std::string>& expected = {});

} // namespace quellrec::systest
