// The logger killed (SIGKILL) at random moments of its measurement cycles, hundreds of times
// into one destination: every file under a measurement's name is a whole measurement, and
// a later run deletes whatever half-copied hidden file a kill left behind when it starts.

#include "tests/reliability/support/killed_runs.h"
#include "tests/reliability/support/measurement_file_check.h"
#include "tests/reliability/support/parallel_runs.h"
#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

using namespace quellrec::reliability;
namespace fs = std::filesystem;

namespace {

constexpr int kills = 220;
constexpr std::uint64_t recordLength = 64; // tiny records: a cycle takes a millisecond or two

TEST(CrashSafety, KilledDuringCyclesLeavesOnlyWholeMeasurements) {
    quellrec::systest::Workspace workspace;
    Json settings = quellrec::systest::demoSettings();
    settings["oscilloscope"]["sampler"]["next"]["record_length"] = recordLength;
    workspace.writeScenarioAndSettings(quellrec::systest::quickScenario(), settings);
    const fs::path data = workspace.file("data");

    quellrec::systest::RunOptions options;
    options.environment["LUMVEX_HW_TRACE"] = ""; // no trace: it would slow every cycle
    options.timeout = std::chrono::seconds(20);
    const int killedWhileMeasuring =
        killDuringCycles(workspace, options, kills, std::chrono::microseconds(15000), 20261231);

    std::size_t whole = 0;
    for (const auto& name : workspace.stored()) {
        if (isMeasurementName(name)) {
            EXPECT_EQ(measurementFault(data / name, {1, 2}, recordLength), "") << name;
            ++whole;
        }
    }
    const std::vector<std::string> leftovers = hiddenNames(data);
    EXPECT_EQ(strayNames(data, leftovers), std::vector<std::string>{});
    std::cout << "kills during cycles: " << killedWhileMeasuring << " of " << kills
              << ", whole measurement files: " << whole
              << ", hidden leftovers of a copy: " << leftovers.size() << std::endl;
    EXPECT_GE(killedWhileMeasuring, 200);
    EXPECT_GT(whole, 0u);

    // The next run finds the directory at its limit of names counting the leftovers. It deletes
    // the leftovers before it lists the directory, so they take no name of the ring: fillers
    // that sort last bring the count to exactly the limit plus the leftovers, and after the
    // run the ring holds its limit plus the file just stored.
    if (leftovers.empty()) {
        // No kill landed inside a copy this time; stand in for one.
        const std::string some = workspace.stored().back();
        fs::copy_file(data / some, data / ("." + some + ".part"));
    }
    const std::size_t listed = workspace.stored().size();
    const std::size_t hidden = hiddenNames(data).size();
    for (std::size_t i = listed - hidden; i < 10000; ++i) {
        std::ofstream(data / ("~filler-" + std::to_string(i)));
    }
    workspace.writeScenario(quellrec::systest::interruptedAtStart(3));
    const quellrec::systest::RunResult result = quellrec::systest::runLogger(workspace, options);
    quellrec::systest::expectExit(result, 0);
    EXPECT_EQ(hiddenNames(data), std::vector<std::string>{});
    EXPECT_EQ(workspace.stored().size(), 10001u);
}

} // namespace
