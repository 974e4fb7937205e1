#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace quellrec::tools::lsf::bench {

// Runs the lsf tool in this process; runtime_error with its messages when it fails.
void runTool(const std::vector<std::string>& args);

// The demo settings measured `count` times into `dir`, one file a second from
// 2026-12-31T05:00:00+0000, as the logger stores them (the working copy
// written, then copied under TIME_SERIAL.lsf, serial 12345): two channels of
// 10000 12-bit samples at 1 MHz, the generator's 1 kHz sine of 1 V and a
// 500 Hz sine of 0.2 V with noise, 42 KB a file.
void makeDemoMeasurements(const std::filesystem::path& dir, std::size_t count);

} // namespace quellrec::tools::lsf::bench
