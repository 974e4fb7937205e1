// The run from the start to the hand-over to the measurement cycle: waiting for an
// instrument, choosing the devices, settings files without sections, start-up failures.

#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>

#include "lsf/tests/support/lsf_builder.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace lsftest = quellrec::lsf::test;

using namespace quellrec::systest;

namespace {

Json noDevices() {
    return Json{{"devices", Json::array()}};
}

// `scenario` with a copy of its device `from`, with `changes` applied, listed at `at`.
Json withDeviceCopy(Json scenario, std::size_t from, const Json& changes, std::size_t at) {
    Json copy = scenario["devices"][from];
    copy.update(changes);
    scenario["devices"].insert(scenario["devices"].begin() + at, copy);
    return scenario;
}

TEST(Waiting, RefreshesEveryTwoSecondsAndAnInterruptEndsAfterThePause) {
    Workspace workspace;
    workspace.writeScenarioAndSettings(noDevices());
    LoggerProcess logger(workspace);
    ASSERT_TRUE(logger.waitUntil(
        [&] { return record(workspace.status()).text == "Looking for hardware"; }, 10s));
    const auto started = std::chrono::steady_clock::now();
    // Interrupt in the third pause: rounds begin at about 0, 2 and 4 s.
    ASSERT_TRUE(logger.waitUntil(
        [&] { return workspace.calls("lumvex_hw_devicelist_update").size() >= 4; }, 10s));
    const auto fourthUpdate = std::chrono::steady_clock::now() - started;
    std::this_thread::sleep_for(500ms);
    logger.interrupt();
    const auto interrupted = std::chrono::steady_clock::now();
    const RunResult result = logger.wait();
    expectExit(result, 0);

    // The first update comes before the wait; then one per round, 2 s apart.
    EXPECT_GE(fourthUpdate, 3500ms);
    EXPECT_LE(fourthUpdate, 5500ms);
    EXPECT_EQ(workspace.calls("lumvex_hw_devicelist_update").size(), 4u);
    // The pause is not shortened: the run ends when it is over, about 1.5 s later.
    EXPECT_GE(std::chrono::steady_clock::now() - interrupted, 1000ms);
    const Record r = record(workspace.status());
    EXPECT_EQ(r.id, "1050066");
    EXPECT_EQ(r.level, "INFO");
    expectFinishedClean(workspace);
}

TEST(Waiting, InstrumentAttachedLaterIsFoundWithinOneRound) {
    Workspace workspace;
    Json scenario = interruptedAtStart(3);
    scenario["attach_after_updates"] = 2; // listed from the third update on
    const RunResult result = runOn(workspace, scenario);
    expectExit(result, 0);

    // Updates 1 (before the wait), 2 and 3 (rounds 1 and 2); round 3 finds the devices at
    // its first count, without another update.
    EXPECT_EQ(workspace.calls("lumvex_hw_devicelist_update").size(), 3u);
    const auto counts = workspace.calls("lumvex_hw_devicelist_get_count");
    ASSERT_GE(counts.size(), 3u);
    EXPECT_EQ(counts[0]["ret"], 0);
    EXPECT_EQ(counts[1]["ret"], 0);
    EXPECT_EQ(counts[2]["ret"], 2);
    EXPECT_GE(result.elapsed, 3500ms);
    EXPECT_LT(result.elapsed, 8000ms);
    EXPECT_EQ(workspace.stored().size(), 2u);
}

TEST(Waiting, InterruptBeforeTheFirstRoundEndsWithoutRecord) {
    Workspace workspace;
    const RunResult result =
        runOn(workspace, withFault(noDevices(), interruptDuring("lumvex_hw_devicelist_update", 1)));
    expectExit(result, 0);
    EXPECT_LT(result.elapsed, 2000ms);
    EXPECT_EQ(record(workspace.status()).id, "1050066");
    EXPECT_TRUE(workspace.calls("lumvex_hw_devicelist_get_count").empty());
    expectFinishedClean(workspace);
}

TEST(Waiting, InterruptDuringTheEmptyCountReportsNoInstrument) {
    Workspace workspace;
    const RunResult result = runOn(
        workspace, withFault(noDevices(), interruptDuring("lumvex_hw_devicelist_get_count", 1)));
    expectExit(result, 0);
    const Record r = record(workspace.status());
    EXPECT_EQ(r.level, "WARNING");
    EXPECT_EQ(r.id, "1049477");
    EXPECT_EQ(r.text, "No suitable instrument found.");
    EXPECT_EQ(workspace.calls("lumvex_hw_devicelist_update").size(), 1u);
    expectFinishedClean(workspace);
}

TEST(Waiting, SecondInterruptEndsTheProcessAtOnce) {
    Workspace workspace;
    workspace.writeScenarioAndSettings(noDevices());
    LoggerProcess logger(workspace);
    ASSERT_TRUE(logger.waitUntil(
        [&] { return workspace.calls("lumvex_hw_devicelist_update").size() >= 2; }, 10s));
    logger.interrupt();
    std::this_thread::sleep_for(100ms);
    logger.interrupt();
    const RunResult result = logger.wait();
    ASSERT_FALSE(result.timedOut);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.signal, SIGINT);
}

TEST(Choosing, GeneratorWithoutDeviceFlagIsPassedOverAndTheFirstFlaggedOneTaken) {
    Workspace workspace;
    const Json secondFlagged = {{"serial", 20003}, {"name", "SIM-AWG-SECOND"}};
    const Json unflagged = {{"serial", 20002}, {"name", "SIM-AWG-UNFLAGGED"}, {"io_flag", false}};
    // Listed: 20002 (no flag), 20001, 20003, then the oscilloscope.
    const Json scenario =
        withDeviceCopy(withDeviceCopy(interruptedAtStart(3), 0, secondFlagged, 1), 0, unflagged, 0);
    const RunResult result = runOn(workspace, scenario);
    expectExit(result, 0);

    const auto opened = workspace.calls("lumvex_hw_devicelistitem_open_generator");
    // The walk ends at the first flagged generator: the second is never opened.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0]["serial"], 20002);
    EXPECT_EQ(opened[1]["serial"], 20001);
    EXPECT_EQ(record(workspace.status()).text, "Measuring");
    // Only the flagged one is configured.
    const auto stops = workspace.calls("lumvex_hw_generator_stop");
    ASSERT_FALSE(stops.empty());
    for (const auto& call : stops) {
        EXPECT_EQ(call["serial"], 20001);
    }
    EXPECT_EQ(workspace.stored().size(), 2u);
    expectFinishedClean(workspace);
}

TEST(Choosing, OscilloscopeWithDeviceFlagNeedsBlockMode) {
    Workspace workspace;
    const Json streamOnly = {{"serial", 10002}, {"io_flag", true}, {"measure_modes", 1}};
    const RunResult result =
        runOn(workspace, withDeviceCopy(interruptedAtStart(3), 1, streamOnly, 1));
    expectExit(result, 0);

    const auto modes = workspace.calls("lumvex_hw_oscilloscope_get_measure_modes");
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0]["serial"], 10002);
    const auto stored = workspace.stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(stored[0].find("_10001.lsf"), std::string::npos) << stored[0];
}

TEST(Choosing, OnlyAGeneratorIsConfiguredThenTheRunEnds) {
    Workspace workspace;
    Json scenario = quickScenario();
    scenario["devices"].erase(1);
    const RunResult result = runOn(workspace, scenario);
    expectExit(result, 0);
    const Record r = record(workspace.status());
    EXPECT_EQ(r.id, "1050067");
    EXPECT_EQ(r.text, "Found awg : SIM-AWG");
    EXPECT_EQ(r.value, "SIM-AWG");
    EXPECT_FALSE(workspace.calls("lumvex_hw_generator_start").empty());
    EXPECT_TRUE(workspace.calls("lumvex_hw_devicelistitem_open_oscilloscope").empty());
    EXPECT_TRUE(workspace.stored().empty());
    expectFinishedClean(workspace);
}

TEST(Choosing, NoGeneratorSectionIsReportedAndTheRunGoesOn) {
    Workspace workspace;
    Json settings = demoSettings();
    settings.erase("generator");
    Json scenario = quickScenario();
    scenario["devices"].erase(1);
    const RunResult result = runOn(workspace, scenario, settings);
    expectExit(result, 0);
    const Record r = record(workspace.status());
    EXPECT_EQ(r.id, "1050068");
    EXPECT_EQ(r.text, "No AWG settings found in the setfile");
    EXPECT_TRUE(workspace.calls("lumvex_hw_generator_stop").empty());
    // The search for an oscilloscope still ran.
    EXPECT_EQ(workspace.calls("lumvex_hw_devicelistitem_can_open").size(), 2u);
}

TEST(Choosing, NoGeneratorSectionStillMeasures) {
    Workspace workspace;
    Json settings = demoSettings();
    settings.erase("generator");
    const RunResult result = runOn(workspace, interruptedAtStart(3), settings);
    expectExit(result, 0);
    EXPECT_EQ(record(workspace.status()).text, "Measuring");
    EXPECT_EQ(workspace.stored().size(), 2u);
}

TEST(Choosing, NoOscilloscopeSectionEndsNormally) {
    Workspace workspace;
    Json settings = demoSettings();
    settings.erase("oscilloscope");
    const RunResult result = runOn(workspace, quickScenario(), settings);
    expectExit(result, 0);
    const Record r = record(workspace.status());
    EXPECT_EQ(r.id, "1050070");
    EXPECT_EQ(r.text, "No scope settings found in the setfile");
    EXPECT_TRUE(workspace.calls("lumvex_hw_oscilloscope_start").empty());
    EXPECT_TRUE(workspace.stored().empty());
    expectFinishedClean(workspace);
}

TEST(StartUp, MissingDestinationFailsBeforeAnyHardwareCall) {
    Workspace workspace(false);
    const RunResult result = runOn(workspace, quickScenario());
    expectExit(result, 1);
    EXPECT_GE(result.elapsed, 5000ms);
    const Record r = record(workspace.status());
    EXPECT_EQ(r.level, "ERROR");
    EXPECT_EQ(r.id, "1050071");
    EXPECT_EQ(r.text.rfind("Exception", 0), 0u) << r.text;
    EXPECT_EQ(r.text.substr(r.text.size() - 3), ": 2") << r.text;
    EXPECT_EQ("Exception" + r.value + ": 2", r.text);
    EXPECT_TRUE(workspace.trace().empty());
    EXPECT_FALSE(std::filesystem::exists(workspace.file("data")));
}

std::vector<std::string> functionNames(const std::vector<Json>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.value("fn", ""));
    }
    return names;
}

TEST(StartUp, HardwareCallsFollowTheStartUpOrderAndCloseInReverse) {
    Workspace workspace;
    expectExit(runOn(workspace, interruptedAtStart(3)), 0);
    const auto trace = workspace.trace();
    const auto names = functionNames(trace);
    const std::vector<std::string> start{
        "lumvex_hw_init",
        "lumvex_hw_object_io", // library flag, code 65537
        "lumvex_hw_devicelist_update",
        "lumvex_hw_devicelist_get_count", // the wait
        "lumvex_hw_devicelist_get_count", // the generator walk, entry 0
        "lumvex_hw_devicelist_get_item_by_index",
        "lumvex_hw_devicelistitem_can_open",
        "lumvex_hw_devicelistitem_open_generator",
        "lumvex_hw_device_trigger_get_input_count",
        "lumvex_hw_device_trigger_get_output_count",
        "lumvex_hw_object_io",    // device flag, code 262158
        "lumvex_hw_object_close", // the list item
        "lumvex_hw_device_get_name",
        "lumvex_hw_device_get_name",
    };
    ASSERT_GE(names.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + start.size()), start);
    EXPECT_EQ(trace[1]["args"], Json::array({65537, 1}));
    EXPECT_EQ(trace[10]["args"][0], 262158);
    // The end: the oscilloscope is closed, then the generator, then the library finished.
    ASSERT_GE(trace.size(), 3u);
    const auto end = trace.end();
    EXPECT_EQ(end[-3]["fn"], "lumvex_hw_object_close");
    EXPECT_EQ(end[-3]["serial"], 10001);
    EXPECT_EQ(end[-2]["fn"], "lumvex_hw_object_close");
    EXPECT_EQ(end[-2]["serial"], 20001);
    EXPECT_EQ(end[-1]["fn"], "lumvex_hw_fini");
}

TEST(StartUp, CommandLineMovesEveryFile) {
    Workspace workspace(false);
    std::filesystem::create_directories(workspace.file("elsewhere/out"));
    workspace.writeScenario(interruptedAtStart(3));
    workspace.writeSettings(demoSettings(), "elsewhere/settings.lsf");
    const RunResult result = runLogger(
        workspace,
        withArguments({"-s", "elsewhere/settings.lsf", "--destination=elsewhere/out", "-t",
                       "elsewhere/work.lsf", "--logfile", "elsewhere/status.json", "--version"}));
    expectExit(result, 0);
    EXPECT_EQ(result.out, "0.1.0.5VERSION_EXTRA\n");
    // No journal: standard error holds nothing of the run.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(record(workspace.status("elsewhere/status.json")).text, "Measuring");
    EXPECT_FALSE(std::filesystem::exists(workspace.file("statuslog.txt")));
    EXPECT_TRUE(std::filesystem::exists(workspace.file("elsewhere/work.lsf")));
    EXPECT_FALSE(std::filesystem::exists(workspace.file("tmp.lsf")));
    EXPECT_EQ(workspace.stored("elsewhere/out").size(), 2u);
}

TEST(StartUp, BadCommandLineKeepsTheDefaults) {
    Workspace workspace;
    const RunResult result = runOn(workspace, interruptedAtStart(3), demoSettings(),
                                   withArguments({"-o", "-d", "nowhere"}));
    expectExit(result, 0);
    // The parse diagnostic alone: standard error is no journal here.
    EXPECT_EQ(result.err, "unrecognised option '-o'\n");
    EXPECT_EQ(workspace.stored().size(), 2u);
}

// A status file in a directory that does not exist: the run goes on without it. The journal
// has every record and a warning after each that it did not reach the file; anywhere else
// nothing tells but the LED and the exit status.
TEST(StartUp, StatusFileThatCannotBeWrittenIsWarnedOfInTheJournalOnly) {
    Workspace workspace;
    workspace.writeScenarioAndSettings(interruptedAtStart(3));
    RunOptions options = withArguments({"--logfile", "nowhere/statuslog.txt"});
    const RunResult plain = runLogger(workspace, options);
    expectExit(plain, 0);
    EXPECT_EQ(plain.err, "");

    options.journal = true;
    options.outputPrefix = "journal-";
    const RunResult journal = runLogger(workspace, options);
    expectExit(journal, 0);
    const std::string warning = "<4>WARNING the status record could not be written to "
                                "nowhere/statuslog.txt: No such file or directory\n";
    std::string expected;
    std::istringstream history(measuringHistory());
    for (std::string line; std::getline(history, line);) {
        expected += line + "\n" + warning;
    }
    EXPECT_EQ(journal.err, expected);
    EXPECT_FALSE(std::filesystem::exists(workspace.file("nowhere")));
    EXPECT_EQ(workspace.stored().size(), 4u);
}

// A status file that cannot even be looked at fails the run before there is a log to write
// to: no record anywhere, no hardware call, and still the pause and exit status 1.
TEST(StartUp, UnusableStatusFileFailsWithoutARecordOrAHardwareCall) {
    Workspace workspace;
    workspace.writeScenarioAndSettings(quickScenario());
    const std::string tooLong(300, 'x'); // longer than a file name may be
    const RunResult result = runLogger(workspace, withArguments({"--logfile", tooLong}));
    expectExit(result, 1);
    EXPECT_GE(result.elapsed, std::chrono::milliseconds(5000));
    EXPECT_FALSE(std::filesystem::exists(workspace.file("statuslog.txt")));
    EXPECT_TRUE(workspace.trace().empty());
    EXPECT_TRUE(workspace.stored().empty());
}

TEST(StartUp, WorkingCopyReplacesALeftoverAndTheSettingsFileStaysUnchanged) {
    Workspace workspace;
    workspace.writeScenarioAndSettings(interruptedAtStart(3));
    const auto settingsBefore = lsftest::readTree(workspace.file("standalone.lsf"));
    {
        std::ofstream leftover(workspace.file("tmp.lsf"));
        leftover << "not a settings file";
    }
    const RunResult result = runLogger(workspace);
    expectExit(result, 0);
    EXPECT_EQ(lsftest::readTree(workspace.file("standalone.lsf")), settingsBefore);
    EXPECT_NO_THROW(lsftest::readTree(workspace.file("tmp.lsf")));
    EXPECT_EQ(workspace.stored().size(), 2u);
}

class UnusableSettings : public testing::TestWithParam<const char*> {};

// A settings file that is missing or not a settings file ends the run before any device is
// looked for; a damaged one is left as it was.
TEST_P(UnusableSettings, FailsAfterStartingTheLibraryAndFinishesIt) {
    Workspace workspace;
    workspace.writeScenario(quickScenario());
    const std::string content = GetParam();
    if (!content.empty()) {
        std::ofstream(workspace.file("standalone.lsf"), std::ios::binary) << content;
    }
    const RunResult result = runLogger(workspace);
    expectFailure(workspace, result, "open_file failed");
    EXPECT_TRUE(workspace.calls("lumvex_hw_devicelist_update").empty());
    expectFinishedClean(workspace);
    if (!content.empty()) {
        std::ifstream in(workspace.file("standalone.lsf"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
    } else {
        EXPECT_FALSE(std::filesystem::exists(workspace.file("tmp.lsf")));
    }
}

INSTANTIATE_TEST_SUITE_P(StartUp, UnusableSettings, testing::Values("", "not a settings file"),
                         [](const auto& info) {
                             return std::string(info.param[0] ? "Damaged" : "Missing");
                         });

} // namespace
