// An interrupt during each call of a healthy run in turn: the run ends normally at its next
// stop point and leaves in the destination only whole measurement files under their own
// names. An interrupt after the first one ends the process at once.

#include "tests/reliability/support/measurement_file_check.h"
#include "tests/reliability/support/run_end_checks.h"
#include "tests/reliability/sweep_baseline.h"
#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace reliability;

namespace {

Json interruptDuring(const std::string& function, int call) {
    return {{"function", function}, {"call", call}, {"signal", 2}};
}

// Only whole measurements in the destination, `expected` of them. The demo settings ask
// for 10000 samples on both channels.
std::string destinationFault(const systest::Workspace& workspace, std::size_t expected) {
    if (std::string fault = reliability::destinationFault(workspace.file("data"), {1, 2}, 10000);
        !fault.empty()) {
        return fault;
    }
    const std::size_t stored = workspace.stored().size();
    return stored == expected ? "" : std::to_string(stored) + " files stored";
}

class StopSweep : public SweepBaseline {
protected:
    static std::size_t indexOf(const std::string& function, int call) {
        const auto it = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& c) {
            return c.function == function && c.call == call;
        });
        return static_cast<std::size_t>(it - calls.begin());
    }
};

TEST_F(StopSweep, InterruptDuringEachCall) {
    // The healthy run's own stop is the interrupt during the second start; calls after it
    // are reached only after that one, so an interrupt there is the second of the run.
    const std::size_t lastFirst = indexOf("lumvex_hw_oscilloscope_start", 2);
    // The data are read, and the measurement stored, from the first data read on.
    const std::size_t firstRead = indexOf("lumvex_hw_oscilloscope_get_data_raw", 1);
    ASSERT_LT(firstRead, lastFirst);
    ASSERT_LT(lastFirst, calls.size());

    std::vector<RunCase> cases;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Json fault = interruptDuring(calls[i].function, calls[i].call);
        cases.push_back({calls[i].function + " #" + std::to_string(calls[i].call),
                         i <= lastFirst ? scenarioWith({fault}, false) : scenarioWith({fault}),
                         settings,
                         {},
                         {}});
    }

    SweepTally tally;
    runAll(cases, [&](const RunCase& run, const systest::Workspace& workspace,
                      const systest::RunResult& result) {
        const std::size_t index = &run - cases.data();
        std::string fault;
        if (index <= lastFirst) {
            // Exit status 0 without an Error record: neither failure handler ran (both end
            // with 1), so no run time is compared, which a loaded machine could stretch.
            fault = endFault(workspace, result, {0, std::nullopt, 0});
        } else if (result.exited || result.signal != SIGINT) {
            fault = "second interrupt did not end the process: " + crashOf(result) + " exit " +
                    std::to_string(result.exitStatus);
        }
        if (fault.empty()) {
            fault = destinationFault(workspace, index >= firstRead ? 1 : 0);
        }
        tally.add(index <= lastFirst ? "first interrupt" : "second interrupt", run.label, fault);
    });
    tally.print("interrupt during each of " + std::to_string(calls.size()) + " calls");
    EXPECT_TRUE(tally.faults.empty());
}

// While no instrument is listed: an interrupt between the empty count and the next test of
// the flag leaves the warning; one anywhere else ends without a record of its own.
TEST(StopWhileWaiting, InterruptDuringEachCallOfTheWait) {
    Json scenario = systest::quickScenario();
    scenario["attach_after_updates"] = 1;
    struct Case {
        std::string function;
        int call;
        std::string record;
    };
    const std::vector<Case> table = {
        {"lumvex_hw_devicelist_update", 1, "Looking for hardware"},
        {"lumvex_hw_devicelist_get_count", 1, "No suitable instrument found."},
        {"lumvex_hw_devicelist_update", 2, "Looking for hardware"},
        {"lumvex_hw_devicelist_get_count", 2, "Looking for hardware"},
    };
    std::vector<RunCase> cases;
    for (const Case& c : table) {
        Json withInterrupt = scenario;
        withInterrupt["faults"].push_back(interruptDuring(c.function, c.call));
        cases.push_back({c.function + " #" + std::to_string(c.call), withInterrupt, {}, {}, {}});
    }
    systest::Workspace settingsHome;
    settingsHome.writeSettings(systest::demoSettings());
    for (auto& c : cases) {
        c.settings = settingsHome.file("standalone.lsf");
    }
    runAll(cases, [&](const RunCase& run, const systest::Workspace& workspace,
                      const systest::RunResult& result) {
        const Case& c = table[&run - cases.data()];
        EXPECT_EQ(endFault(workspace, result, {0, std::nullopt, 0}), "") << run.label;
        EXPECT_EQ(systest::record(workspace.status()).text, c.record) << run.label;
        EXPECT_TRUE(workspace.stored().empty()) << run.label;
    });
}

} // namespace
