// Every hardware-library call of a healthy run made to fail in turn, one run per call: a
// call the logger checks must end the run the failure way (exit 1 after the pause, the
// Error record with the status's message, the library finished, no handle left open); a call
// whose failure it ignores must not end it. The status light shows red after every failure.

#include "tests/reliability/support/call_classes.h"
#include "tests/reliability/support/measurement_file_check.h"
#include "tests/reliability/support/run_end_checks.h"
#include "tests/reliability/support/status_leds.h"
#include "tests/reliability/sweep_baseline.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>

using namespace quellrec::reliability;

namespace {

struct StatusCase {
    int status;
    std::optional<std::string> libraryText; // what the library answers for its text
    std::string message;                    // what the Error record must say after "Exception"
};

// Codes with a class of their own carry their fixed message, whatever the library's text;
// the others carry the library's text, or nothing when it has none.
const std::vector<StatusCase> statusCases = {
    {-4, std::nullopt, "Invalid value"},
    {-11, "library text not to be shown", "Object gone"},
    {-19, "simulated failure -19", "simulated failure -19"},
    {-1, std::nullopt, "Unsuccessful"},
    {-28, std::nullopt, ""},
    {-10003, std::nullopt, "Initialization error 10003"},
    {-33, "simulated failure -33", "simulated failure -33"},
    {-32, std::nullopt, "Wirelesstriggermodulenotconnected"},
    {-10008, "simulated failure -10008", "simulated failure -10008"},
    {-5, std::nullopt, "Invalid channel"},
    {-27, "simulated failure -27", "simulated failure -27"},
    {-10007, std::nullopt, "Initialization error 10007"},
};

class FaultSweep : public SweepBaseline {
protected:
    // The fault for `call`; where it names the call that stops the healthy run, it raises
    // that interrupt itself (only the first matching fault applies).
    static Json faultOn(const TracedCall& call, int status) {
        Json fault = {{"function", call.function}, {"call", call.call}, {"status", status}};
        if (fault["function"] == stopFault()["function"] && fault["call"] == stopFault()["call"]) {
            fault["signal"] = 2;
        }
        return fault;
    }

    static std::string label(const TracedCall& call) {
        return call.function + " #" + std::to_string(call.call);
    }

    // Runs the cases, each with status LEDs of its own where the sysfs is mocked, and tallies
    // how each ended, by the class in `classes`: as `expected` says, with the red light after
    // a failure and the measuring colour kept after a normal end.
    static void sweep(std::vector<RunCase>& cases, const std::vector<ExpectedEnd>& expected,
                      const std::vector<std::string>& classes, const std::string& title) {
        std::vector<std::unique_ptr<StatusLeds>> leds;
        if (StatusLeds::mocked()) {
            for (RunCase& run : cases) {
                leds.push_back(std::make_unique<StatusLeds>());
                run.environment = leds.back()->environment();
            }
        } else {
            std::cout << "no mocked sysfs (run under umockdev-wrapper): colours not checked\n";
        }
        SweepTally tally;
        runAll(cases, [&](const RunCase& run, const quellrec::systest::Workspace& workspace,
                          const quellrec::systest::RunResult& result) {
            const std::size_t index = &run - cases.data();
            std::string fault = endFault(workspace, result, expected[index]);
            if (fault.empty() && !leds.empty()) {
                const std::string colour = leds[index]->colour();
                const char* wanted =
                    expected[index].exitStatus == 1 ? failedColour : measuringColour;
                if (colour != wanted) {
                    fault = "status light " + colour + ", expected " + wanted;
                }
            }
            if (fault.empty()) {
                // Whatever the run stored before its end is whole (the demo settings ask for
                // 10000 samples on both channels).
                fault = destinationFault(workspace.file("data"), {1, 2}, 10000);
            }
            tally.add(classes[index], run.label, fault);
        });
        tally.print(title);
        EXPECT_TRUE(tally.faults.empty());
    }
};

TEST_F(FaultSweep, NegativeStatusOnEachCall) {
    std::vector<RunCase> cases;
    std::vector<ExpectedEnd> expected;
    std::vector<std::string> classes;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const TracedCall& call = calls[i];
        const StatusCase& status = statusCases[i % statusCases.size()];
        Json fault = faultOn(call, status.status);
        if (status.libraryText) {
            fault["status_text"] = *status.libraryText;
        }
        ExpectedEnd end;
        switch (classOf(call.function)) {
        case CallClass::checked:
        case CallClass::clipChecked:
            end = {1, "Exception" + status.message, 0};
            break;
        case CallClass::ignored:
            // The call reports the failure but returns what it returned in the healthy run,
            // so only an unwanted status check could end the run.
            if (call.entry.contains("ret")) {
                fault["returns"] = call.entry["ret"];
            }
            // A failed close leaves its handle open; that one is the library's count.
            end = {0, std::nullopt, call.function == "lumvex_hw_object_close" ? 1 : 0};
            if (call.function == "lumvex_hw_fini") {
                end.openHandles.reset();
            }
            break;
        case CallClass::libraryStart:
            end = {1, "Exceptionlumvex_hw_object_io 65537 failed", 0};
            break;
        case CallClass::stop:
            end = {0, "Exception" + status.message, 0};
            break;
        }
        cases.push_back({label(call), scenarioWith({fault}), settings, {}, {}});
        expected.push_back(end);
        classes.push_back(nameOf(classOf(call.function)));
    }
    // Object I/O reports its failure through its result alone: with that result (no healthy
    // value forced) the library's flag write and each device's flag read end the run.
    std::size_t objectIoCalls = 0;
    for (const TracedCall& call : calls) {
        if (call.function != "lumvex_hw_object_io") {
            continue;
        }
        const char* code = call.entry.contains("serial") ? "262158" : "65537";
        cases.push_back(
            {label(call) + " result", scenarioWith({faultOn(call, -1)}), settings, {}, {}});
        expected.push_back({1, std::string("Exceptionlumvex_hw_object_io ") + code + " failed", 0});
        classes.push_back("object I/O");
        ++objectIoCalls;
    }
    ASSERT_EQ(objectIoCalls, 3u); // the library's flag, the generator's and the oscilloscope's
    sweep(cases, expected, classes,
          "negative status on each of " + std::to_string(calls.size()) +
              " calls, and the failed result of each object I/O call");
}

TEST_F(FaultSweep, ValueClippedOnEachCall) {
    std::vector<RunCase> cases;
    std::vector<ExpectedEnd> expected;
    std::vector<std::string> classes;
    for (const TracedCall& call : calls) {
        // Status 1 is a warning: the call does its work. Only the clipping check acts on it.
        const bool clipChecked = classOf(call.function) == CallClass::clipChecked;
        cases.push_back({label(call), scenarioWith({faultOn(call, 1)}), settings, {}, {}});
        expected.push_back(clipChecked ? ExpectedEnd{1, "ExceptionValueClipped", 0}
                                       : ExpectedEnd{0, std::nullopt, 0});
        classes.push_back(nameOf(classOf(call.function)));
    }
    sweep(cases, expected, classes,
          "status 1 (value clipped) on each of " + std::to_string(calls.size()) + " calls");
}

} // namespace
