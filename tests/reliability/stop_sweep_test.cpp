// An interrupt during each call of a healthy run in turn: the run ends normally at its next
// stop point, with the last status record of that point, the oscilloscope stopped only where
// a measurement was under way, and in the destination only whole measurement files under
// their own names. An interrupt after the first one ends the process at once.

#include "tests/reliability/support/measurement_file_check.h"
#include "tests/reliability/support/run_end_checks.h"
#include "tests/reliability/sweep_baseline.h"
#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quellrec::reliability;
using quellrec::systest::interruptDuring;

namespace {

// Only whole measurements in the destination, `expected` of them. The demo settings ask
// for 10000 samples on both channels.
std::string destinationFault(const quellrec::systest::Workspace& workspace, std::size_t expected) {
    if (std::string fault =
            quellrec::reliability::destinationFault(workspace.file("data"), {1, 2}, 10000);
        !fault.empty()) {
        return fault;
    }
    const std::size_t stored = workspace.stored().size();
    return stored == expected ? "" : std::to_string(stored) + " files stored";
}

// What an interrupt during one call must leave behind.
struct StopEnd {
    std::string record;     // the last status record's text
    std::size_t scopeStops; // lumvex_hw_oscilloscope_stop calls
    std::size_t stored;     // measurement files
    bool second = false;    // the run's second interrupt: it ends the process at once
};

class StopSweep : public SweepBaseline {
protected:
    static std::size_t indexOf(const std::string& function, int call) {
        const auto it = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& c) {
            return c.function == function && c.call == call;
        });
        return static_cast<std::size_t>(it - calls.begin());
    }

    static bool emptyCount(const TracedCall& call) {
        return call.function == "lumvex_hw_devicelist_get_count" &&
               call.entry.value("ret", -1) == 0;
    }

    // The stop points of a run: the top of each round of the wait for an instrument, right
    // after an empty count ("No suitable instrument found."), after the wait (no record of
    // its own), then only the cycle's: before each start (the record is "Measuring" by then;
    // the oscilloscope is not stopped), while waiting for data and before the data are read
    // (both stop the oscilloscope, nothing is stored). Nothing tests the flag from choosing
    // the instruments to the first cycle.
    static std::vector<StopEnd> expectedEnds() {
        const auto listed =
            std::find_if(calls.begin(), calls.end(),
                         [](const TracedCall& c) {
                             return c.function == "lumvex_hw_devicelist_get_count" &&
                                    c.entry.value("ret", 0) > 0;
                         }) -
            calls.begin();
        const std::size_t firstStart = indexOf("lumvex_hw_oscilloscope_start", 1);
        const std::size_t firstRead = indexOf("lumvex_hw_oscilloscope_get_data_raw", 1);
        // The healthy run's own stop; calls after it are reached only after that interrupt.
        const std::size_t lastFirst = indexOf("lumvex_hw_oscilloscope_start", 2);
        EXPECT_LT(static_cast<std::size_t>(listed), firstStart);
        EXPECT_LT(firstStart, firstRead);
        EXPECT_LT(firstRead, lastFirst);
        EXPECT_LT(lastFirst, calls.size());

        std::vector<StopEnd> ends;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (i <= static_cast<std::size_t>(listed)) {
                ends.push_back({emptyCount(calls[i]) ? "No suitable instrument found."
                                                     : "Looking for hardware",
                                0, 0});
            } else if (i < firstStart) {
                ends.push_back({"Measuring", 0, 0});
            } else if (i < firstRead) {
                ends.push_back({"Measuring", 1, 0});
            } else if (i < lastFirst) {
                ends.push_back({"Measuring", 0, 1});
            } else {
                ends.push_back({"Measuring", 1, 1, i > lastFirst});
            }
        }
        return ends;
    }
};

TEST_F(StopSweep, InterruptDuringEachCall) {
    const std::vector<StopEnd> ends = expectedEnds();
    std::vector<RunCase> cases;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Json fault = interruptDuring(calls[i].function, calls[i].call);
        cases.push_back({calls[i].function + " #" + std::to_string(calls[i].call),
                         ends[i].second ? scenarioWith({fault}) : scenarioWith({fault}, false),
                         settings,
                         {},
                         {}});
    }

    SweepTally tally;
    runAll(cases, [&](const RunCase& run, const quellrec::systest::Workspace& workspace,
                      const quellrec::systest::RunResult& result) {
        const StopEnd& end = ends[&run - cases.data()];
        std::string fault;
        if (!end.second) {
            // Exit status 0 without an Error record: neither failure handler ran (both end
            // with 1), so no run time is compared, which a loaded machine could stretch.
            fault = endFault(workspace, result, {0, std::nullopt, 0});
        } else if (result.exited || result.signal != SIGINT) {
            fault = "second interrupt did not end the process: " + crashOf(result) + " exit " +
                    std::to_string(result.exitStatus);
        }
        if (const std::string record = quellrec::systest::record(workspace.status()).text;
            fault.empty() && record != end.record) {
            fault = "last record \"" + record + "\", expected \"" + end.record + "\"";
        }
        if (const std::size_t stops = workspace.calls("lumvex_hw_oscilloscope_stop").size();
            fault.empty() && stops != end.scopeStops) {
            fault = "oscilloscope stopped " + std::to_string(stops) + " times, expected " +
                    std::to_string(end.scopeStops);
        }
        if (fault.empty()) {
            fault = destinationFault(workspace, end.stored);
        }
        tally.add(end.second ? "second interrupt" : "first interrupt", run.label, fault);
    });
    tally.print("interrupt during each of " + std::to_string(calls.size()) + " calls");
    EXPECT_TRUE(tally.faults.empty());
}

// While no instrument is listed: an interrupt between the empty count and the next test of
// the flag leaves the warning; one anywhere else ends without a record of its own.
TEST(StopWhileWaiting, InterruptDuringEachCallOfTheWait) {
    Json scenario = quellrec::systest::quickScenario();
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
    quellrec::systest::Workspace settingsHome;
    settingsHome.writeSettings(quellrec::systest::demoSettings());
    for (auto& c : cases) {
        c.settings = settingsHome.file("standalone.lsf");
    }
    runAll(cases, [&](const RunCase& run, const quellrec::systest::Workspace& workspace,
                      const quellrec::systest::RunResult& result) {
        const Case& c = table[&run - cases.data()];
        EXPECT_EQ(endFault(workspace, result, {0, std::nullopt, 0}), "") << run.label;
        EXPECT_EQ(quellrec::systest::record(workspace.status()).text, c.record) << run.label;
        EXPECT_TRUE(workspace.stored().empty()) << run.label;
    });
}

} // namespace
