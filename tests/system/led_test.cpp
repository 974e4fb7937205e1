// The status light as the running logger drives it, on a mocked sysfs with the three status
// LEDs. Runs under umockdev-wrapper; the logger started from here inherits the mock.

#include "tests/system/system_expectations.h"

#include "status/tests/mock_sysfs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

using namespace quellrec::systest;

namespace {

using namespace quellrec::status;

struct Colour {
    std::string red, green, blue;
    bool operator==(const Colour&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// The three status LEDs on the mocked sysfs of the status light's own tests.
class StatusLight : public MockSysfsTest {
protected:
    void SetUp() override {
        MockSysfsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        for (const char* name : {"led:status:red", "led:status:green", "led:status:blue"}) {
            syspaths_.push_back(addLED(name, "255"));
        }
    }

    // The levels written last.
    Colour colour() const {
        return {attribute(syspaths_[0], "brightness"), attribute(syspaths_[1], "brightness"),
                attribute(syspaths_[2], "brightness")};
    }

    Workspace workspace;

private:
    std::vector<std::string> syspaths_;
};

const Colour startUp{"255", "80", "0"};
const Colour measuring{"255", "255", "255"};
const Colour failed{"255", "0", "0"};

TEST_F(StatusLight, StartUpColourWhileWaitingAndKeptAtTheEnd) {
    workspace.writeScenarioAndSettings({{"devices", Json::array()}});
    LoggerProcess logger(workspace);
    ASSERT_TRUE(logger.waitUntil(
        [&] { return record(workspace.status()).text == "Looking for hardware"; }, 10s));
    EXPECT_EQ(colour(), startUp);
    logger.interrupt();
    expectExit(logger.wait(), 0);
    EXPECT_EQ(colour(), startUp);
}

TEST_F(StatusLight, WhiteWhileMeasuringAndKeptAtTheEnd) {
    workspace.writeScenarioAndSettings(quickScenario());
    LoggerProcess logger(workspace);
    ASSERT_TRUE(logger.waitUntil([&] { return workspace.stored().size() >= 2; }, 10s));
    EXPECT_EQ(colour(), measuring);
    logger.interrupt();
    expectExit(logger.wait(), 0);
    EXPECT_EQ(colour(), measuring);
}

// The light is the host's one LED, so a logger refused because another one holds its files
// leaves the running logger's colour as it is, also through its pause.
TEST_F(StatusLight, RefusedSecondLoggerLeavesTheRunningLoggersColour) {
    workspace.writeScenarioAndSettings(quickScenario());
    LoggerProcess logger(workspace);
    ASSERT_TRUE(logger.waitUntil([&] { return workspace.stored().size() >= 2; }, 10s));
    RunOptions second;
    second.outputPrefix = "second-";
    LoggerProcess refusing(workspace, second);
    // In its pause: the refusal is on standard error and the process still runs.
    ASSERT_TRUE(refusing.waitUntil(
        [&] {
            std::error_code error;
            return std::filesystem::file_size(workspace.file("second-stderr.txt"), error) > 0 &&
                   !error;
        },
        10s));
    EXPECT_TRUE(refusing.running());
    EXPECT_EQ(colour(), measuring);
    const RunResult refused = refusing.wait();
    expectExit(refused, 1);
    EXPECT_GE(refused.elapsed, 5000ms);
    EXPECT_NE(refused.err, "");
    EXPECT_EQ(colour(), measuring);
    logger.interrupt();
    expectExit(logger.wait(), 0);
}

TEST_F(StatusLight, RedFromTheFailureOn) {
    workspace.writeScenarioAndSettings(
        withFault(quickScenario(),
                  {{"function", "lumvex_hw_oscilloscope_start"}, {"call", 2}, {"status", -11}}));
    LoggerProcess logger(workspace);
    // Red already during the pause, before the run ends.
    ASSERT_TRUE(logger.waitUntil([&] { return record(workspace.status()).level == "ERROR"; }, 10s));
    EXPECT_EQ(colour(), failed);
    const RunResult result = logger.wait();
    expectFailure(workspace, result, "Object gone");
    EXPECT_EQ(colour(), failed);
}

TEST_F(StatusLight, FailedFlushWhileMeasuringTurnsRed) {
    workspace.writeScenarioAndSettings(quickScenario());
    RunOptions options;
    options.environment["LUMVEX_CORE_FAIL"] = "lumvex_core_riff_flush:2+";
    const RunResult result = runLogger(workspace, options);
    expectFailure(workspace, result, "lumvex_core_riff_flush failed");
    EXPECT_EQ(colour(), failed);
    EXPECT_EQ(workspace.stored().size(), 1u);
}

TEST_F(StatusLight, FailedConfigurationGoesFromStartUpColourToRed) {
    Json scenario = quickScenario();
    scenario["faults"].push_back(
        {{"function", "lumvex_hw_oscilloscope_set_record_length"}, {"status", -4}});
    const RunResult result = runOn(workspace, scenario);
    expectFailure(workspace, result, "Invalid value");
    EXPECT_EQ(colour(), failed);
}

} // namespace
