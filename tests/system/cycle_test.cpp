// The measurement cycle as the running program shows it: stored files and their content,
// stops at every point the cycle tests, and the failures that end a run.

#include "tests/system/system_expectations.h"

#include "lsf/lsf.h"
#include "lsf/scope_section.h"
#include "lsf/tests/support/lsf_builder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace lsftest = quellrec::lsf::test;

using namespace quellrec::systest;

namespace {

std::size_t count(const Workspace& workspace, const std::string& function) {
    return workspace.calls(function).size();
}

TEST(Measuring, EachCycleStoresOneFileWithTheSamplesOfEveryEnabledChannel) {
    const ScopedUmask mask(022); // so group write comes from the store, not from the mask
    Workspace workspace;
    const RunResult result = runOn(workspace, interruptedAtStart(4));
    expectExit(result, 0);
    const Record r = record(workspace.status());
    EXPECT_EQ(r.id, "1050076");
    EXPECT_EQ(r.text, "Measuring");

    const auto names = workspace.stored();
    ASSERT_EQ(names.size(), 3u);
    const std::string serialSuffix = "_10001.lsf";
    for (const auto& name : names) {
        EXPECT_TRUE(isMeasurementName(name)) << name;
        EXPECT_TRUE(name.ends_with(serialSuffix)) << name;
        // Stored files open with the logger's own loading code.
        EXPECT_NO_THROW(openLsf(workspace.file("data") / name)) << name;
        EXPECT_NE(std::filesystem::status(workspace.file("data") / name).permissions() &
                      std::filesystem::perms::group_write,
                  std::filesystem::perms::none);
    }
    const lsftest::Chunk tree = lsftest::readTree(workspace.file("data") / names.back());
    for (std::uint32_t number : {1u, 2u}) {
        const lsftest::Chunk* channel = findChannel(tree, number);
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->find("DATA"), nullptr);
        // The settings ask for 10000 samples; raw type 32 takes 2 bytes each.
        EXPECT_EQ(channel->find("DATA")->data.size(), 20000u);
        EXPECT_EQ(lsftest::valueOf<std::uint64_t>(channel->find("DASI")->data), 10000u);
    }
    // The stored name is the measurement time written into the file.
    const auto& timeText = tree.findList("INST")->find("TIMS")->data;
    std::string stamp(timeText.begin(), timeText.end());
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    std::replace(stamp.begin(), stamp.end(), '.', '-');
    EXPECT_EQ(stamp + "_10001.lsf", names.back());

    // The record length is asked once before the cycles and once per enabled channel.
    EXPECT_EQ(count(workspace, "lumvex_hw_oscilloscope_get_record_length"), 1u + 3u * 2u);
    const auto reads = workspace.calls("lumvex_hw_oscilloscope_get_data_raw");
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0]["args"], Json::array({2, 0, 10000}));
    expectFinishedClean(workspace);
}

// Each stored channel holds what the instrument reported in that cycle, asked in a fixed
// order: the time, rate, resolution and count, then the value and raw scaling of the samples.
TEST(Measuring, StoredChannelsHoldTheScalingTheInstrumentReportedInTheirCycle) {
    Workspace workspace;
    const RunResult result = runOn(workspace, interruptedAtStart(3));
    expectExit(result, 0);
    ASSERT_EQ(workspace.stored().size(), 2u);

    // The calls of the last stored cycle: from its data read to the next start.
    const std::vector<Json> trace = workspace.trace();
    const auto read = std::find_if(trace.rbegin(), trace.rend(), [](const Json& call) {
        return call["fn"] == "lumvex_hw_oscilloscope_get_data_raw";
    });
    ASSERT_NE(read, trace.rend());
    std::vector<Json> cycle;
    for (auto call = read.base(); call != trace.end(); ++call) {
        const std::string function = (*call)["fn"];
        if (function == "lumvex_hw_oscilloscope_start") {
            break;
        }
        if (function.rfind("lumvex_hw_get_last_status", 0) != 0) {
            cycle.push_back(*call);
        }
    }
    const std::string scope = "lumvex_hw_oscilloscope_";
    const std::string channel = scope + "channel_";
    const std::vector<std::string> perChannel = {
        channel + "get_enabled",
        scope + "get_sample_rate",
        scope + "get_resolution",
        scope + "get_record_length",
        channel + "get_data_value_min",
        channel + "get_data_value_max",
        channel + "get_data_raw_type",
        channel + "get_data_raw_value_min",
        channel + "get_data_raw_value_zero",
        channel + "get_data_raw_value_max",
    };
    ASSERT_EQ(cycle.size(), 2 * perChannel.size());

    const lsftest::Chunk tree =
        lsftest::readTree(workspace.file("data") / workspace.stored().back());
    const lsftest::Bytes& measurementTime = tree.findList("INST")->find("TIMS")->data;
    for (std::size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE("channel " + std::to_string(index + 1));
        std::map<std::string, Json> reported;
        for (std::size_t step = 0; step < perChannel.size(); ++step) {
            const Json& call = cycle[index * perChannel.size() + step];
            ASSERT_EQ(call["fn"], perChannel[step]);
            if (perChannel[step].rfind(channel, 0) == 0) {
                EXPECT_EQ(call["args"][0], index);
            }
            reported[perChannel[step].substr(perChannel[step].rfind("get_") + 4)] = call["ret"];
        }
        const lsftest::Chunk* section = findChannel(tree, static_cast<std::uint32_t>(index + 1));
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->find("TIMS")->data, measurementTime);
        EXPECT_EQ(lsftest::valueOf<double>(section->find("SAFR")->data),
                  reported["sample_rate"].get<double>());
        EXPECT_EQ(lsftest::valueOf<std::uint32_t>(section->find("RESO")->data),
                  reported["resolution"].get<std::uint32_t>());
        EXPECT_EQ(lsftest::valueOf<std::uint64_t>(section->find("DASI")->data),
                  reported["record_length"].get<std::uint64_t>());
        const lsftest::Bytes& bounds = section->find("BNDS")->data;
        EXPECT_EQ(lsftest::valueOf<double>(bounds, 0), reported["data_value_min"].get<double>());
        EXPECT_EQ(lsftest::valueOf<double>(bounds, 8), reported["data_value_max"].get<double>());
        const lsftest::Bytes& format = section->find("FMT ")->data;
        ASSERT_EQ(reported["data_raw_type"], 32); // 2 bytes a sample
        EXPECT_EQ(lsftest::valueOf<std::uint16_t>(format, 4), 0x2012);
        EXPECT_EQ(lsftest::valueOf<std::int64_t>(format, 16),
                  reported["data_raw_value_min"].get<std::int64_t>());
        EXPECT_EQ(lsftest::valueOf<std::int64_t>(format, 24),
                  reported["data_raw_value_zero"].get<std::int64_t>());
        EXPECT_EQ(lsftest::valueOf<std::int64_t>(format, 32),
                  reported["data_raw_value_max"].get<std::int64_t>());
    }
}

TEST(Measuring, DisabledChannelKeepsItsEarlierContent) {
    Workspace workspace;
    Json settings = demoSettings();
    settings["oscilloscope"]["channels"][1]["sampler"]["next"]["channel_enabled"] = false;
    const RunResult result = runOn(workspace, interruptedAtStart(3), settings);
    expectExit(result, 0);
    const auto names = workspace.stored();
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) {
        const lsftest::Chunk tree = lsftest::readTree(workspace.file("data") / name);
        EXPECT_NE(findChannel(tree, 1)->find("DATA"), nullptr);
        // Channel 2 holds what the settings file held: no measurement.
        EXPECT_EQ(findChannel(tree, 2)->find("DATA"), nullptr);
        EXPECT_EQ(findChannel(tree, 2)->find("TIMS"), nullptr);
    }
}

// A library that reports a full read but writes less: the record length read before the
// cycles and the read's count claim 50 samples more than the instrument holds, so the last 50
// samples of each channel are never written. They are stored as zeros, never as what the
// memory held before: glibc's malloc fills new blocks with a pattern here (MALLOC_PERTURB_;
// a sanitized build's allocator ignores it).
TEST(Measuring, SamplesReportedButNotWrittenAreStoredAsZeros) {
    constexpr std::uint64_t held = 10000;
    constexpr std::uint64_t claimed = held + 50;
    Workspace workspace;
    Json scenario =
        withFault(quickScenario(), {{"function", "lumvex_hw_oscilloscope_get_record_length"},
                                    {"call", 1},
                                    {"returns", claimed}});
    scenario = withFault(
        scenario, {{"function", "lumvex_hw_oscilloscope_get_data_raw"}, {"returns", claimed}});
    scenario = withFault(scenario, interruptDuring("lumvex_hw_oscilloscope_start", 2));
    workspace.writeScenarioAndSettings(scenario);
    RunOptions options;
    options.environment["MALLOC_PERTURB_"] = "165";
    const RunResult result = runLogger(workspace, options);
    expectExit(result, 0);
    const auto names = workspace.stored();
    ASSERT_EQ(names.size(), 1u);
    const lsftest::Chunk tree = lsftest::readTree(workspace.file("data") / names[0]);
    for (std::uint32_t number : {1u, 2u}) {
        SCOPED_TRACE("channel " + std::to_string(number));
        const std::vector<std::uint8_t>& data = findChannel(tree, number)->find("DATA")->data;
        // Raw type 32: 2 bytes a sample.
        ASSERT_EQ(data.size(), 2 * claimed);
        EXPECT_EQ(lsftest::valueOf<std::uint64_t>(findChannel(tree, number)->find("DASI")->data),
                  claimed);
        const auto written = data.begin() + 2 * held;
        EXPECT_TRUE(std::any_of(data.begin(), written, [](std::uint8_t b) { return b != 0; }));
        EXPECT_EQ(std::vector<std::uint8_t>(written, data.end()),
                  std::vector<std::uint8_t>(2 * (claimed - held), 0));
    }
}

struct StopCase {
    const char* title;
    Json fault;
    std::size_t stored;
    std::size_t stops;
};

// Test names show the case, not the struct's bytes.
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.title;
}

class StopPoint : public testing::TestWithParam<StopCase> {};

// An interrupt raised during one call takes effect at the stop point right after it.
TEST_P(StopPoint, EndsNormallyAtTheNextTest) {
    const StopCase& c = GetParam();
    Workspace workspace;
    const RunResult result = runOn(workspace, withFault(quickScenario(), c.fault));
    expectExit(result, 0);
    EXPECT_EQ(workspace.stored().size(), c.stored);
    EXPECT_EQ(count(workspace, "lumvex_hw_oscilloscope_stop"), c.stops);
    // A stop cut short never reads the data of the measurement under way.
    EXPECT_EQ(count(workspace, "lumvex_hw_oscilloscope_get_data_raw"), c.stored);
    EXPECT_EQ(record(workspace.status()).text, "Measuring");
    expectFinishedClean(workspace);
}

INSTANTIATE_TEST_SUITE_P(
    Cycle, StopPoint,
    testing::Values(
        // Before the first cycle: no start at all.
        StopCase{"BeforeTheFirstCycle",
                 interruptDuring("lumvex_hw_oscilloscope_get_record_length", 1), 0, 0},
        // At the top of a cycle, after a measurement was stored.
        StopCase{"AfterAStore",
                 interruptDuring("lumvex_hw_oscilloscope_channel_get_data_raw_value_max", 4), 2, 0},
        // While waiting for data: stopped, nothing read.
        StopCase{"WhileWaiting", interruptDuring("lumvex_hw_oscilloscope_start", 2), 1, 1},
        StopCase{"DuringTheReadyPoll", interruptDuring("lumvex_hw_oscilloscope_is_data_ready", 1),
                 0, 1},
        // Data ready, buffers prepared, not yet read.
        StopCase{"BeforeTheRead",
                 interruptDuring("lumvex_hw_oscilloscope_channel_get_data_raw_type", 6), 1, 1}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(StopPoint, PollsEveryTenMillisecondsUntilReady) {
    Workspace workspace;
    Json scenario = interruptedAtStart(2);
    scenario["devices"][1]["data_ready_after_polls"] = 20;
    const RunResult result = runOn(workspace, scenario);
    expectExit(result, 0);
    EXPECT_EQ(workspace.stored().size(), 1u);
    EXPECT_EQ(count(workspace, "lumvex_hw_oscilloscope_is_data_ready"), 21u);
    // 20 pauses of 10 ms at least.
    EXPECT_GE(result.elapsed, 200ms);
}

TEST(StopPoint, FailingStopIsRecordedAndTheRunStillEndsNormally) {
    Workspace workspace;
    Json scenario = interruptedAtStart(2);
    scenario["faults"].push_back({{"function", "lumvex_hw_oscilloscope_stop"}, {"status", -11}});
    const RunResult result = runOn(workspace, scenario);
    expectExit(result, 0);
    EXPECT_LT(result.elapsed, 5000ms);
    const Record r = record(workspace.status());
    EXPECT_EQ(r.level, "ERROR");
    EXPECT_EQ(r.id, "1050071");
    EXPECT_EQ(r.text, "ExceptionObject gone");
    EXPECT_EQ(r.value, "Object gone");
    EXPECT_EQ(workspace.stored().size(), 1u);
    expectFinishedClean(workspace);
}

TEST(CycleFailure, UnsupportedRawTypeOnADisabledChannel) {
    Workspace workspace;
    Json scenario = quickScenario();
    scenario["devices"][1]["channels"][1]["raw_type"] = 64;
    scenario["devices"][1]["channels"][1]["enabled"] = false;
    Json settings = demoSettings();
    settings["oscilloscope"]["channels"][1]["sampler"]["next"]["channel_enabled"] = false;
    const RunResult result = runOn(workspace, scenario, settings);
    expectFailure(workspace, result, "Unsupported data type");
    EXPECT_TRUE(workspace.stored().empty());
    EXPECT_EQ(count(workspace, "lumvex_hw_oscilloscope_get_data_raw"), 0u);
    expectFinishedClean(workspace);
}

// The raw type is asked when the buffers are sized and again when the samples are stored; a
// library that answers differently the second time would have its bytes stored as samples of
// another width (a valid-looking file of garbage).
TEST(CycleFailure, RawTypeThatChangesWithinACycleStoresNothingOfIt) {
    Workspace workspace;
    Json scenario = quickScenario();
    // Two channels: calls 5 and 6 size the second cycle's buffers, call 7 is channel 1's
    // second answer.
    scenario["faults"].push_back({{"function", "lumvex_hw_oscilloscope_channel_get_data_raw_type"},
                                  {"call", 7},
                                  {"returns", 512}});
    scenario["faults"].push_back(interruptDuring("lumvex_hw_oscilloscope_start", 4));
    const RunResult result = runOn(workspace, scenario);
    expectFailure(workspace, result,
                  "the raw data type of channel 1 changed from 32 to 512 during the measurement");
    EXPECT_EQ(workspace.stored().size(), 1u);
    // The calls went in their usual order up to the second answer, and no further.
    const auto trace = workspace.trace();
    const auto raw = std::find_if(trace.rbegin(), trace.rend(), [](const Json& call) {
        return call.value("fn", "") == "lumvex_hw_oscilloscope_channel_get_data_raw_type";
    });
    ASSERT_NE(raw, trace.rend());
    const auto at = std::prev(raw.base());
    ASSERT_NE(at, trace.begin());
    ASSERT_NE(std::next(at), trace.end());
    EXPECT_EQ((*at)["ret"], 512);
    EXPECT_EQ((*std::prev(at))["fn"], "lumvex_hw_oscilloscope_channel_get_data_value_max");
    EXPECT_EQ((*std::next(at))["fn"], "lumvex_hw_object_close");
    EXPECT_EQ(count(workspace, "lumvex_hw_oscilloscope_channel_get_data_raw_value_min"), 2u);
    expectFinishedClean(workspace);
}

TEST(CycleFailure, FewerSamplesThanTheRecordLength) {
    Workspace workspace;
    Json scenario = quickScenario();
    scenario["faults"].push_back(
        {{"function", "lumvex_hw_oscilloscope_get_data_raw"}, {"call", 2}, {"returns", 9999}});
    const RunResult result = runOn(workspace, scenario);
    expectFailure(workspace, result, "samplesRead != recordLength");
    // The first measurement was stored, nothing of the second.
    EXPECT_EQ(workspace.stored().size(), 1u);
    expectFinishedClean(workspace);
}

TEST(CycleFailure, RecordLengthWhoseByteCountWrapsAround) {
    Workspace workspace;
    Json scenario = quickScenario();
    // 2^63 samples of 2 bytes: the byte count would wrap to 0.
    scenario["faults"].push_back({{"function", "lumvex_hw_oscilloscope_get_record_length"},
                                  {"returns", std::uint64_t(1) << 63}});
    const RunResult result = runOn(workspace, scenario);
    expectFailure(workspace, result, "sample buffer too large");
    EXPECT_TRUE(workspace.stored().empty());
    EXPECT_EQ(count(workspace, "lumvex_hw_oscilloscope_get_data_raw"), 0u);
}

TEST(CycleFailure, FailingCallMidRunEndsWithExitStatusOne) {
    Workspace workspace;
    Json scenario = quickScenario();
    scenario["faults"].push_back(
        {{"function", "lumvex_hw_oscilloscope_start"}, {"call", 3}, {"status", -11}});
    const RunResult result = runOn(workspace, scenario);
    expectFailure(workspace, result, "Object gone");
    EXPECT_EQ(workspace.stored().size(), 2u);
    // The oscilloscope is not stopped on a failure; its handle is closed all the same.
    EXPECT_EQ(count(workspace, "lumvex_hw_oscilloscope_stop"), 0u);
    expectFinishedClean(workspace);
}

TEST(CycleFailure, DestinationGoneMidRunIsAFileSystemError) {
    Workspace workspace;
    workspace.writeScenarioAndSettings(quickScenario());
    LoggerProcess logger(workspace);
    ASSERT_TRUE(logger.waitUntil([&] { return !workspace.stored().empty(); }, 10s));
    std::filesystem::rename(workspace.file("data"), workspace.file("data-moved"));
    const RunResult result = logger.wait();
    expectExit(result, 1);
    const Record r = record(workspace.status());
    EXPECT_EQ(r.id, "1050071");
    EXPECT_EQ("Exception" + r.value + ": 2", r.text);
    EXPECT_FALSE(workspace.stored("data-moved").empty());
    expectFinishedClean(workspace);
}

} // namespace
