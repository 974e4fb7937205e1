#include "config/channel_trigger_config.h"
#include "config/tests/config_fixture.h"
#include "failure/explanation.h"
#include "instrument/exceptions.h"
#include "lsf/tests/support/core_failure.h"
#include "lsf/tests/support/lsf_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quellrec::config;
using namespace quellrec::config::test;
const std::string prefix = "lumvex_hw_oscilloscope_channel_trigger_";

// Channel 1 of the file and channel 0 of a one-channel oscilloscope.
class ChannelTriggerFixture {
public:
    ChannelTriggerFixture(const Fields& trigger, const Fields& sampler = {},
                          const json& channelSettings = json::object(),
                          const std::vector<json>& faults = {})
        : fixture_(scopeDevice({{"channels", json::array({channel(channelSettings)})}}),
                   file(trigger, sampler), faults) {}

    void configure() {
        configureChannelTrigger(fixture_.scopeSection().channels().at(0),
                                *fixture_.scope->channels.items.at(0));
    }
    std::vector<json> calls() const { return fixture_.calls(); }
    std::vector<std::string> functions() const { return fixture_.functions(); }

private:
    static FileLayout file(const Fields& trigger, const Fields& sampler) {
        ChannelLayout channel;
        channel.samplerNext = sampler;
        channel.triggerNext = trigger;
        ScopeLayout scope;
        scope.channels = {channel};
        return FileLayout{scope, {}, {}};
    }

    ConfigFixture fixture_;
};

std::vector<json> configure(const Fields& trigger, const Fields& sampler = {},
                            const json& channelSettings = json::object()) {
    ChannelTriggerFixture fixture(trigger, sampler, channelSettings);
    fixture.configure();
    return fixture.calls();
}

TEST(ChannelTriggerConfig, RecordWithoutFieldsMakesNoCallAndIsWrittenBack) {
    ChannelTriggerFixture fixture({}, {{7, 1}, {8, one32}});
    testing::internal::CaptureStdout();
    {
        // The write-back fails here and says so, which shows it is made.
        lsftest::CoreFailure failure("lumvex_core_riff_chunk_set_data");
        fixture.configure();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error TR setData\n");
    EXPECT_EQ(fixture.calls(), std::vector<json>{});
}

TEST(ChannelTriggerConfig, FieldsInTheirFixedOrderWithTheirItems) {
    const Fields trigger = {{23, one40 / 4},  {20, one52 / 8}, {19, one52 / 2}, {16, one40 / 2},
                            {21, 4},          {12, one52 / 4}, {11, one52 / 4}, {24, 1},
                            {9, 0x100000002}, {2, 1}};
    const std::vector<json> expected = {
        call(prefix + "set_enabled", {0, true}),        call(prefix + "set_kind", {0, 0x100000002}),
        call(prefix + "set_level_mode", {0, 1}),        call(prefix + "set_level", {0, 0, 0.25}),
        call(prefix + "set_hysteresis", {0, 0, 0.25}),  call(prefix + "get_conditions", {0}),
        call(prefix + "set_condition", {0, 4}),         call(prefix + "get_time_count", {0}),
        call(prefix + "set_time", {0, 0, 0.5}),         call(prefix + "set_level", {0, 1, 0.5}),
        call(prefix + "set_hysteresis", {0, 1, 0.125}), call(prefix + "get_time_count", {0}),
        call(prefix + "set_time", {0, 1, 0.25}),
    };
    EXPECT_EQ(configure(trigger, {}, {{"trigger_time_count", 2}, {"trigger_conditions", 31}}),
              expected);
}

struct LevelCase {
    const char* name;
    std::optional<std::int64_t> levelMode;
    std::optional<std::int64_t> coupling;
    double expected;
    friend void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }
};

class FirstLevelTest : public testing::TestWithParam<LevelCase> {};

// A first level of 0.75 of a range of 2.
TEST_P(FirstLevelTest, IsConvertedInTheAbsoluteLevelMode) {
    const LevelCase& c = GetParam();
    Fields trigger = {{11, one52 / 4 * 3}};
    if (c.levelMode) {
        trigger[24] = *c.levelMode;
    }
    Fields sampler = {{8, 2 * one32}};
    if (c.coupling) {
        sampler[7] = *c.coupling;
    }
    const std::vector<json> calls = configure(trigger, sampler);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), call(prefix + "set_level", {0, 0, c.expected}));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, FirstLevelTest,
    testing::Values(LevelCase{"CouplingOneSpansMinusToPlusRange", 2, 1, 1.0},
                    LevelCase{"CouplingSixteenIsAFractionOfTheRange", 2, 16, 1.5},
                    LevelCase{"NoCouplingIsAFractionOfTheRange", 2, std::nullopt, 1.5},
                    LevelCase{"UnknownCouplingMapsToZero", 2, 3, 1.0},
                    LevelCase{"RelativeLevelModeKeepsTheFraction", 1, 1, 0.75},
                    LevelCase{"OtherLevelModeKeepsTheFraction", 7, 1, 0.75},
                    LevelCase{"NoLevelModeKeepsTheFraction", std::nullopt, 1, 0.75}),
    [](const testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

TEST(ChannelTriggerConfig, AbsoluteLevelWithoutStoredRangeFailsBeforeTheLevelCall) {
    ChannelTriggerFixture fixture({{24, 2}, {11, one52 / 2}, {19, 0}}, {{7, 1}});
    try {
        fixture.configure();
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        // The record's lookup fails; the explanation names the channel and the missing setting.
        EXPECT_STREQ(e.what(), "map::at");
        EXPECT_EQ(quellrec::failure::explanationOf(e),
                  "channel 1: the trigger level is absolute (level mode 2), but the settings file "
                  "holds no input range (field 8 of the channel's SANE record) to scale it by");
    }
    EXPECT_EQ(fixture.functions(), std::vector<std::string>{prefix + "set_level_mode"});
}

TEST(ChannelTriggerConfig, SecondLevelIsNeverConverted) {
    EXPECT_EQ(configure({{24, 2}, {19, one52 / 4}}, {{8, 2 * one32}}),
              (std::vector<json>{call(prefix + "set_level_mode", {0, 2}),
                                 call(prefix + "set_level", {0, 1, 0.25})}));
}

struct CountCase {
    const char* name;
    int timeCount;
    std::vector<json> expected;
    friend void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }
};

class TriggerTimeCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(TriggerTimeCountTest, SetsOnlyTheTimesTheChannelHas) {
    // 1649 with 40 fraction bits is passed in whole picoseconds.
    EXPECT_EQ(
        configure({{16, 1649}, {23, one40}}, {}, {{"trigger_time_count", GetParam().timeCount}}),
        GetParam().expected);
}

const json timeCountQuery = call(prefix + "get_time_count", {0});

INSTANTIATE_TEST_SUITE_P(
    Counts, TriggerTimeCountTest,
    testing::Values(
        CountCase{"None", 0, {timeCountQuery, timeCountQuery}},
        CountCase{
            "One", 1, {timeCountQuery, call(prefix + "set_time", {0, 0, 1.5e-9}), timeCountQuery}},
        CountCase{"Two",
                  2,
                  {timeCountQuery, call(prefix + "set_time", {0, 0, 1.5e-9}), timeCountQuery,
                   call(prefix + "set_time", {0, 1, 1.0})}}),
    [](const testing::TestParamInfo<CountCase>& info) { return info.param.name; });

TEST(ChannelTriggerConfig, ConditionOnlyWhenTheKindHasConditions) {
    const json query = call(prefix + "get_conditions", {0});
    EXPECT_EQ(configure({{21, 2}}, {}, {{"trigger_conditions", 0}}), std::vector<json>{query});
    EXPECT_EQ(configure({{21, 16}}, {}, {{"trigger_conditions", 31}}),
              (std::vector<json>{query, call(prefix + "set_condition", {0, 16})}));
    EXPECT_EQ(configure({{21, 3}}, {}, {{"trigger_conditions", 31}}),
              (std::vector<json>{query, call(prefix + "set_condition", {0, 0})}));
}

TEST(ChannelTriggerConfig, LevelModeMap) {
    for (const auto& [stored, passed] : {std::pair{1, 1}, {2, 2}, {3, 0}, {0, 0}}) {
        EXPECT_EQ(configure({{24, stored}}),
                  std::vector<json>{call(prefix + "set_level_mode", {0, passed})})
            << stored;
    }
}

TEST(ChannelTriggerConfig, ChannelWithoutTriggerMakesNoCallAndKeepsTheRecord) {
    ChannelTriggerFixture fixture({{2, 1}, {21, 1}, {16, 1}}, {}, {{"has_trigger", false}});
    testing::internal::CaptureStdout();
    {
        // The write-back is still made: here it fails and says so.
        lsftest::CoreFailure failure("lumvex_core_riff_chunk_set_data");
        fixture.configure();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error TR setData\n");
    EXPECT_EQ(fixture.calls(), std::vector<json>{});
}

TEST(ChannelTriggerConfig, RecordIsWrittenBackWhenASettingFails) {
    struct Case {
        const char* function;
        std::int32_t status;
    };
    for (const Case& c : {Case{"lumvex_hw_oscilloscope_channel_trigger_set_kind", 1},
                          Case{"lumvex_hw_oscilloscope_channel_trigger_set_kind", -11}}) {
        SCOPED_TRACE(std::to_string(c.status));
        ChannelTriggerFixture fixture({{2, 1}, {9, 1}, {24, 1}}, {}, json::object(),
                                      {fault(c.function, c.status)});
        testing::internal::CaptureStdout();
        {
            lsftest::CoreFailure failure("lumvex_core_riff_chunk_set_data");
            EXPECT_THROW(fixture.configure(), Lumvex::Hardware::Exception);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error TR setData\n");
        EXPECT_EQ(fixture.functions(),
                  (std::vector<std::string>{prefix + "set_enabled", prefix + "set_kind"}));
    }
}

TEST(ChannelTriggerConfig, EverySettingIsCheckedForClipping) {
    for (const char* setter : {"set_enabled", "set_kind", "set_level_mode", "set_level",
                               "set_hysteresis", "set_condition", "set_time"}) {
        SCOPED_TRACE(setter);
        ChannelTriggerFixture fixture({{2, 1}, {9, 1}, {24, 1}, {11, 0}, {12, 0}, {21, 1}, {16, 0}},
                                      {}, json::object(), {fault(prefix + setter, 1)});
        EXPECT_THROW(fixture.configure(), ValueClippedException);
        EXPECT_EQ(fixture.functions().back(), prefix + setter);
    }
}

} // namespace
