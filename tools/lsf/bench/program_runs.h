#pragma once

#include <string>
#include <vector>

namespace quellrec::tools::lsf::bench {

// One run of a program, as the benchmarks time it side by side with another.
struct ProgramRun {
    double seconds = 0;
    long peakKilobytes = 0;
};

// Runs the program (found on the PATH when `args[0]` has no "/") with
// standard output to /dev/null and waits for it; runtime_error when it cannot
// start or does not end with status 0.
ProgramRun runProgram(const std::vector<std::string>& args);

double median(std::vector<double> values);

} // namespace quellrec::tools::lsf::bench
