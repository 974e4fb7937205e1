#pragma once

// The run that the sweeps take apart: the demo settings against the quick two-device
// scenario, stopped by an interrupt raised during the second oscilloscope start, so it makes
// the whole start-up, one complete measurement and the normal end. The instruments are
// listed only after one refresh, and the oscilloscope has its device flag set (with block
// mode among its measure modes), so the wait for an instrument and the measure-mode query
// are part of it too (at the price of one 2-second pause per run).

#include "tests/reliability/support/parallel_runs.h"
#include "tests/system/support/logger_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quellrec::reliability {

// One traced call: its function and which call of that function it is, counted from 1.
struct TracedCall {
    std::string function;
    int call = 0;
    Json entry;
};

class SweepBaseline : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static Json stopFault() {
        return quellrec::systest::interruptDuring("lumvex_hw_oscilloscope_start", 2);
    }
    // The baseline's scenario with `faults` (which come before the stop, so they win where
    // both name the same call).
    static Json scenarioWith(const std::vector<Json>& faults, bool withStop = true);

    static inline systest::Workspace* settingsHome = nullptr;
    static inline std::filesystem::path settings; // the demo settings file, built once
    static inline std::vector<TracedCall> calls;  // the healthy run's calls, in order
};

// Prints a table of runs per class: swept, behaved, did not.
struct SweepTally {
    std::map<std::string, std::array<int, 2>> byClass; // {behaved, misbehaved}
    std::vector<std::string> faults;

    void add(const std::string& callClass, const std::string& label, const std::string& fault);
    void print(const std::string& title) const;
};

} // namespace quellrec::reliability
