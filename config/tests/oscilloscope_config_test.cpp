/*
 * Runs configureOscilloscope against a simulated two-channel oscilloscope, or a variant of it, and
 * compares the library calls with the expected ones. Tests fill a ScopeLayout; configure() returns
 * the calls of a run that should succeed, while failure() returns the message of a run that may
 * throw, on request with the calls made and the explanation. Tables cover the channel, timebase
 * and trigger fields. Further tests cover the order of the phases, the matching of sections to
 * channels and inputs, and the three ways a setting can fail: modified on read-back, clipped, or
 * refused with an error.
 */
#include "config/oscilloscope_config.h"
#include "config/tests/config_fixture.h"
#include "config/value_checks.h"
#include "failure/explanation.h"
#include "instrument/exceptions.h"
#include "lsf/tests/support/lsf_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace quellrec::config;
using namespace quellrec::config::test;

// 1 Hz with the 24 fraction bits of the frequency fields.
constexpr std::int64_t hertz = one24;

FileLayout fileWith(const ScopeLayout& scope) {
    return FileLayout{scope, {}, {}};
}

// Fills the "next" records, which the oscilloscope's configuration applies. `number` counts from 1
// as in the file, while the library calls count channels from 0.
ChannelLayout channelSection(std::uint32_t number, const Fields& sampler,
                             const Fields& trigger = {}) {
    ChannelLayout stored;
    stored.number = number;
    stored.samplerNext = sampler;
    stored.triggerNext = trigger;
    return stored;
}

// The update works on whole keys, so passing "channels" in `settings` replaces both default
// channels.
json twoChannelScope(const json& settings = json::object()) {
    json device = scopeDevice({{"channels", {channel(), channel()}}});
    device.update(settings);
    return device;
}

// The calls are collected before the fixture closes the oscilloscope, and an exception goes on to
// the caller.
std::vector<json> configure(const ScopeLayout& stored, const json& device = twoChannelScope(),
                            const std::vector<json>& faults = {}) {
    ConfigFixture fixture(device, fileWith(stored), faults);
    configureOscilloscope(*fixture.scope, fixture.scopeSection());
    return fixture.calls();
}

// Returns the message of the expected exception, or "(no exception)" when nothing is thrown. An
// exception of a type that `Exception` does not cover is not caught and fails the test. The
// optional outputs may be null; `functions` is filled after either outcome, but `explanation` is
// written only when the exception was caught and otherwise keeps its old content.
template <class Exception>
std::string failure(const ScopeLayout& stored, const json& device, const std::vector<json>& faults,
                    std::vector<std::string>* functions = nullptr,
                    std::string* explanation = nullptr) {
    ConfigFixture fixture(device, fileWith(stored), faults);
    std::string message = "(no exception)";
    try {
        configureOscilloscope(*fixture.scope, fixture.scopeSection());
    } catch (const Exception& e) {
        message = e.what();
        if (explanation != nullptr) {
            *explanation = quellrec::failure::explanationOf(e);
        }
    }
    if (functions != nullptr) {
        *functions = fixture.functions();
    }
    return message;
}

// Sections that exist but hold no fields must not lead to setters with default values.
TEST(OscilloscopeConfig, RecordsWithoutFieldsMakeNoCall) {
    ScopeLayout stored;
    stored.channels = {channelSection(1, {}), channelSection(2, {})};
    stored.triggerInputs = {{1, {}, {}, {}}};
    // The trigger input's id is compared, nothing is set.
    EXPECT_EQ(configure(stored, twoChannelScope({{"trigger_inputs", json::array({1})}})),
              std::vector<json>{call("lumvex_hw_device_trigger_input_get_id", {0})});
}

// Same name as the type in the generator's test but with `faults` added; the unnamed namespace
// keeps the two apart when they are linked together.
struct FieldCase {
    const char* name;
    Fields fields;
    std::vector<json> expected;
    // Values the simulated instrument refuses are let through as accepted.
    std::vector<json> faults = {};
    friend void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }
};

std::string caseName(const testing::TestParamInfo<FieldCase>& info) {
    return info.param.name;
}

// Channel 2 of the file is channel 1 of the instrument.
class ChannelFieldTest : public testing::TestWithParam<FieldCase> {};

// A single section is stored, so the complete trace belongs to this channel.
TEST_P(ChannelFieldTest, PassesTheConvertedValue) {
    ScopeLayout stored;
    stored.channels = {channelSection(2, GetParam().fields)};
    EXPECT_EQ(configure(stored), GetParam().expected);
}

const std::string channelPrefix = "lumvex_hw_oscilloscope_channel_";

// The index is fixed at 1 because the channel cases store channel 2 of the file.
json channelCall(const std::string& setter, const json& value) {
    return call(channelPrefix + setter, {1, value});
}

// Couplings 1, 8 and 16 pass unchanged, while the unknown 3 becomes 0. The raw range 2^31 + 1 is
// 0.5 plus about 2.3e-10 and is rounded to nine decimals, which gives 0.5. A bandwidth of zero or
// less makes no call. The last case lists its fields backwards to show that the order of the calls
// is fixed by the configuration; setting the threshold is followed by a query of its maximum,
// which the check of the taken value needs.
INSTANTIATE_TEST_SUITE_P(
    Fields, ChannelFieldTest,
    testing::Values(
        FieldCase{"Enabled", {{6, 3}}, {channelCall("set_enabled", true)}},
        FieldCase{"CouplingKept", {{7, 16}}, {channelCall("set_coupling", 16)}},
        FieldCase{"CouplingEight", {{7, 8}}, {channelCall("set_coupling", 8)}},
        FieldCase{"CouplingUnknownIsZero", {{7, 3}}, {channelCall("set_coupling", 0)}},
        FieldCase{"RangeRoundedToNanoUnits", {{8, one32 / 2 + 1}}, {channelCall("set_range", 0.5)}},
        FieldCase{"AutoRanging", {{11, 0}}, {channelCall("set_auto_ranging", false)}},
        FieldCase{"Bandwidth", {{28, 1000 * hertz}}, {channelCall("set_bandwidth", 1000.0)}},
        FieldCase{"BandwidthZeroIsNoCall", {{28, 0}}, {}},
        FieldCase{"BandwidthNegativeIsNoCall", {{28, -hertz}}, {}},
        FieldCase{"SafeGroundEnabled", {{29, 1}}, {channelCall("set_safeground_enabled", true)}},
        FieldCase{"InOrder",
                  {{30, one52 / 2}, {29, 1}, {28, hertz}, {11, 1}, {8, 3 * one32}, {7, 1}, {6, 1}},
                  {channelCall("set_enabled", true), channelCall("set_coupling", 1),
                   channelCall("set_range", 3.0), channelCall("set_auto_ranging", true),
                   channelCall("set_bandwidth", 1.0), channelCall("set_safeground_enabled", true),
                   channelCall("set_safeground_threshold", 0.5),
                   call(channelPrefix + "get_safeground_threshold_max", {1})}}),
    caseName);

class TimebaseFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(TimebaseFieldTest, PassesTheConvertedValue) {
    ScopeLayout stored;
    stored.samplerNext = GetParam().fields;
    EXPECT_EQ(configure(stored, twoChannelScope(), GetParam().faults), GetParam().expected);
}

// For setters of the whole oscilloscope, which take no channel index.
json scopeCall(const std::string& setter, const json& value) {
    return call("lumvex_hw_oscilloscope_" + setter, {value});
}

// Unknown codes fall back to a value that depends on the field: measure mode 3 becomes 0, a clock
// source other than 1 becomes 2, clock output 3 becomes 1, and auto resolution 3 and 5 become 0.
// Resolution keeps the low 8 bits, so 0x10C gives 12, whereas the record length is passed with all
// 64 bits. The faults with status 0 make the simulator accept values it would refuse. In the last
// case the sample rate is set before the record length although the length is listed first.
INSTANTIATE_TEST_SUITE_P(
    Fields, TimebaseFieldTest,
    testing::Values(
        FieldCase{"MeasureModeBlock", {{5, 2}}, {scopeCall("set_measure_mode", 2)}},
        FieldCase{"MeasureModeUnknownIsZero",
                  {{5, 3}},
                  {scopeCall("set_measure_mode", 0)},
                  {fault("lumvex_hw_oscilloscope_set_measure_mode", 0)}},
        FieldCase{"ClockSourceOne", {{20, 1}}, {scopeCall("set_clock_source", 1)}},
        FieldCase{"ClockSourceOtherIsTwo", {{20, 0}}, {scopeCall("set_clock_source", 2)}},
        FieldCase{"ClockSourceFrequency",
                  {{26, 10'000'000 * hertz}},
                  {scopeCall("set_clock_source_frequency", 1e7)}},
        FieldCase{"ClockOutputFour", {{23, 4}}, {scopeCall("set_clock_output", 4)}},
        FieldCase{"ClockOutputOtherIsOne", {{23, 3}}, {scopeCall("set_clock_output", 1)}},
        FieldCase{"ClockOutputFrequency",
                  {{27, hertz / 2}},
                  {scopeCall("set_clock_output_frequency", 0.5)}},
        FieldCase{"AutoResolutionFour", {{22, 4}}, {scopeCall("set_auto_resolution_mode", 4)}},
        FieldCase{
            "AutoResolutionThreeIsZero", {{22, 3}}, {scopeCall("set_auto_resolution_mode", 0)}},
        FieldCase{
            "AutoResolutionFiveIsZero", {{22, 5}}, {scopeCall("set_auto_resolution_mode", 0)}},
        FieldCase{"ResolutionLow8Bits", {{17, 0x10C}}, {scopeCall("set_resolution", 12)}},
        FieldCase{"RecordLength64Bits",
                  {{15, 0x100000005}},
                  {scopeCall("set_record_length", 0x100000005)},
                  {fault("lumvex_hw_oscilloscope_set_record_length", 0)}},
        FieldCase{"InOrderRateBeforeLength",
                  {{15, 5000},
                   {12, 1000 * hertz},
                   {17, 8},
                   {22, 1},
                   {27, hertz},
                   {23, 2},
                   {26, hertz},
                   {20, 1},
                   {5, 1}},
                  {scopeCall("set_measure_mode", 1), scopeCall("set_clock_source", 1),
                   scopeCall("set_clock_source_frequency", 1.0), scopeCall("set_clock_output", 2),
                   scopeCall("set_clock_output_frequency", 1.0),
                   scopeCall("set_auto_resolution_mode", 1), scopeCall("set_resolution", 8),
                   scopeCall("set_sample_rate", 1000.0), scopeCall("set_record_length", 5000)}}),
    caseName);

class ScopeTriggerFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(ScopeTriggerFieldTest, PassesTheConvertedValue) {
    ScopeLayout stored;
    stored.triggerNext = GetParam().fields;
    EXPECT_EQ(configure(stored), GetParam().expected);
}

// The timeout 2^31 + 1 is rounded from just above 0.5 to 0.5. The delay has 40 fraction bits: 1649
// / 2^40 is about 1.49976e-9, and rounding to picoseconds gives 1.5e-9. Unlike the bandwidth, a
// stored zero is passed on here, as the last case shows for all four fields.
INSTANTIATE_TEST_SUITE_P(
    Fields, ScopeTriggerFieldTest,
    testing::Values(
        FieldCase{"PreSampleRatio", {{3, one52 / 4}}, {scopeCall("set_pre_sample_ratio", 0.25)}},
        FieldCase{"TimeoutRoundedToNanoseconds",
                  {{5, one32 / 2 + 1}},
                  {scopeCall("trigger_set_timeout", 0.5)}},
        FieldCase{"PresamplesValid", {{14, 1}}, {scopeCall("set_presamples_valid", true)}},
        FieldCase{
            "DelayRoundedToPicoseconds", {{17, 1649}}, {scopeCall("trigger_set_delay", 1.5e-9)}},
        FieldCase{"InOrder",
                  {{17, 0}, {14, 0}, {5, 0}, {3, 0}},
                  {scopeCall("set_pre_sample_ratio", 0.0), scopeCall("trigger_set_timeout", 0.0),
                   scopeCall("set_presamples_valid", false), scopeCall("trigger_set_delay", 0.0)}}),
    caseName);

// All four trigger fields are stored, but an oscilloscope that reports no trigger gets only the
// two settings that do not belong to it, the pre-sample ratio and the presamples flag.
TEST(OscilloscopeConfig, WithoutTriggerTheTimeoutAndDelayAreSkipped) {
    ScopeLayout stored;
    stored.triggerNext = {{3, 0}, {5, 1}, {14, 1}, {17, 1}};
    EXPECT_EQ(configure(stored, twoChannelScope({{"has_trigger", false}})),
              (std::vector<json>{scopeCall("set_pre_sample_ratio", 0.0),
                                 scopeCall("set_presamples_valid", true)}));
}

// Each channel is finished, sampler fields first and then its trigger fields, before the next one
// begins. Only after the channels come the timebase, the oscilloscope's trigger and the trigger
// inputs. The different flags of the two channels show that the values stay with their channel
// after sorting.
TEST(OscilloscopeConfig, PhasesRunChannelsTimebaseTriggerThenInputs) {
    ScopeLayout stored;
    stored.samplerNext = {{15, 100}, {12, 1000 * hertz}};
    stored.triggerNext = {{14, 1}};
    // Stored out of order: the section sorts them by number.
    stored.channels = {channelSection(2, {{6, 1}}, {{2, 1}}),
                       channelSection(1, {{6, 0}}, {{2, 0}})};
    stored.triggerInputs = {{1, {}, {{2, 1}}, {}}};
    const std::vector<json> expected = {
        call(channelPrefix + "set_enabled", {0, false}),
        call(channelPrefix + "trigger_set_enabled", {0, false}),
        call(channelPrefix + "set_enabled", {1, true}),
        call(channelPrefix + "trigger_set_enabled", {1, true}),
        scopeCall("set_sample_rate", 1000.0),
        scopeCall("set_record_length", 100),
        scopeCall("set_presamples_valid", true),
        call("lumvex_hw_device_trigger_input_get_id", {0}),
        call("lumvex_hw_device_trigger_input_set_enabled", {0, true}),
    };
    EXPECT_EQ(configure(stored, twoChannelScope({{"trigger_inputs", json::array({1})}})), expected);
}

// The instrument has channels 1 and 2. Number 0 must not wrap around to a huge index, 3 lies one
// past the end, and 65537 would turn into 1 if it were cut to 16 bits. The valid section for
// channel 2 still gets applied, so a skipped section does not end the loop.
TEST(OscilloscopeConfig, SectionsNamingNoChannelAreSkipped) {
    ScopeLayout stored;
    stored.channels = {channelSection(0, {{6, 1}}, {{2, 1}}), channelSection(3, {{6, 1}}, {{2, 1}}),
                       channelSection(65537, {{6, 1}}, {{2, 1}}), channelSection(2, {{11, 1}})};
    EXPECT_EQ(configure(stored), std::vector<json>{channelCall("set_auto_ranging", true)});
}

// Here the second record of each section counts, the reverse of the generator, which uses the
// first. The enabled flag 1 in the first section's current record must therefore not appear. Both
// sections carry id 2 and both are applied to index 1.
TEST(OscilloscopeConfig, TriggerInputsUseTheNextRecordsMatchedById) {
    ScopeLayout stored;
    stored.triggerInputs = {{2, {{2, 1}}, {{9, 4}}, {}}, {2, {}, {{2, 0}}, {}}};
    const std::vector<json> expected = {
        call("lumvex_hw_device_trigger_input_get_id", {0}),
        call("lumvex_hw_device_trigger_input_get_id", {1}),
        call("lumvex_hw_device_trigger_input_set_kind", {1, 4}),
        call("lumvex_hw_device_trigger_input_get_id", {0}),
        call("lumvex_hw_device_trigger_input_get_id", {1}),
        call("lumvex_hw_device_trigger_input_set_enabled", {1, false}),
    };
    EXPECT_EQ(configure(stored, twoChannelScope({{"trigger_inputs", {1, 2}}})), expected);
}

// `requested` is stored in the file, and `taken` is what the simulator returns from the setter.
struct RateCase {
    const char* name;
    double requested;
    double taken;
    bool accepted;
    friend void PrintTo(const RateCase& c, std::ostream* out) { *out << c.name; }
};

class SampleRateTest : public testing::TestWithParam<RateCase> {};

// The setter's return value is compared with the rate asked for. The record length is stored as
// well, so its call shows whether the configuration went on after the comparison.
TEST_P(SampleRateTest, TakenRateMustBeWithinARelativeTenThousandth) {
    const RateCase& c = GetParam();
    ScopeLayout stored;
    // The rate is cast to an integer before it is scaled, so the cases must use whole hertz. 1e9
    // times 2^24 is about 1.7e16 and fits in 64 bits.
    stored.samplerNext = {{12, static_cast<std::int64_t>(c.requested) * hertz}, {15, 1000}};
    std::vector<std::string> functions;
    const std::string message = failure<ValueModifiedException>(
        stored, twoChannelScope(),
        {faultReturning("lumvex_hw_oscilloscope_set_sample_rate", c.taken)}, &functions);
    if (c.accepted) {
        EXPECT_EQ(message, "(no exception)");
        EXPECT_EQ(functions,
                  (std::vector<std::string>{"lumvex_hw_oscilloscope_set_sample_rate",
                                            "lumvex_hw_oscilloscope_set_record_length"}));
    } else {
        EXPECT_EQ(message, "ValueModified: scp.setSampleRate");
        // The record length is not set after a refused rate.
        EXPECT_EQ(functions, std::vector<std::string>{"lumvex_hw_oscilloscope_set_sample_rate"});
    }
}

// For 1e9 the tolerance is 100000. A rate 50000 below passes, while one exactly 100000 below or
// above is refused, so the difference has to be smaller than the tolerance. For that reason zero
// fails even against zero: the tolerance is then 0, and a difference of 0 is not below it.
INSTANTIATE_TEST_SUITE_P(Rates, SampleRateTest,
                         testing::Values(RateCase{"Exact", 1e9, 1e9, true},
                                         RateCase{"JustInside", 1e9, 999'950'000, true},
                                         RateCase{"OnTheBoundary", 1e9, 999'900'000, false},
                                         RateCase{"AboveOnTheBoundary", 1e9, 1'000'100'000, false},
                                         RateCase{"ZeroIsNeverNearlyEqual", 0, 0, false}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                             return info.param.name;
                         });

// The instrument clips both to its limit (status 1); the read-back, not the
// clipping check, refuses them.
// The explanation gives the call with the value asked, the value the instrument took and the
// tolerance it missed. The oscilloscope's handle is 2, after its device-list item's.
TEST(OscilloscopeConfig, ReadBackSettingsClippedByTheInstrumentAreModified) {
    ScopeLayout rate;
    rate.samplerNext = {{12, 2'000'000'000 * hertz}};
    std::string explanation;
    EXPECT_EQ(failure<ValueModifiedException>(rate, twoChannelScope({{"max_sample_rate", 1e9}}), {},
                                              nullptr, &explanation),
              "ValueModified: scp.setSampleRate");
    // The tolerance in the text is a ten-thousandth of the rate asked: 2000000000 * 1e-4 = 200000.
    EXPECT_EQ(explanation, "lumvex_hw_oscilloscope_set_sample_rate(2, 2000000000) returned "
                           "1000000000, not within 200000 of the value asked");

    // 1.0 is asked and the channel's maximum is 0.5. The tolerance comes from that maximum, 0.5 *
    // 1e-4 = 5e-05, and not from the value asked. In the expected text the arguments are the
    // handle, the channel index 0 and the threshold.
    ScopeLayout threshold;
    threshold.channels = {channelSection(1, {{30, one52}})};
    const json device =
        scopeDevice({{"channels", json::array({channel({{"safeground_threshold_max", 0.5}})})}});
    EXPECT_EQ(failure<ValueModifiedException>(threshold, device, {}, nullptr, &explanation),
              "ValueModified: chSamplerNext.hasSafeGroundThreshold()");
    EXPECT_EQ(explanation, "lumvex_hw_oscilloscope_channel_set_safeground_threshold(2, 0, 1) "
                           "returned 0.5, not within 5e-05 of the value asked");
}

// Status 1 is reported but the rate comes back as asked, so the comparison passes. Were the status
// checked for this setter, the run would throw.
TEST(OscilloscopeConfig, SampleRateHasNoClippingCheck) {
    ScopeLayout stored;
    stored.samplerNext = {{12, 1000 * hertz}};
    EXPECT_NO_THROW(
        configure(stored, twoChannelScope(), {fault("lumvex_hw_oscilloscope_set_sample_rate", 1)}));
}

// `maximum` is the largest threshold the first channel reports, from which the tolerance is worked
// out.
struct ThresholdCase {
    const char* name;
    double maximum;
    bool accepted;
    friend void PrintTo(const ThresholdCase& c, std::ostream* out) { *out << c.name; }
};

class SafeGroundThresholdTest : public testing::TestWithParam<ThresholdCase> {};

TEST_P(SafeGroundThresholdTest, ToleranceComesFromTheReportedMaximum) {
    ScopeLayout stored;
    // 0.5 asked, 0.5001 taken: within 1e-3 of a maximum of 10, not 5e-5 of 0.5.
    stored.channels = {channelSection(1, {{30, one52 / 2}}), channelSection(2, {{6, 1}})};
    const json device = scopeDevice(
        {{"channels", {channel({{"safeground_threshold_max", GetParam().maximum}}), channel()}}});
    std::vector<std::string> functions;
    const std::string message = failure<ValueModifiedException>(
        stored, device,
        {faultReturning("lumvex_hw_oscilloscope_channel_set_safeground_threshold", 0.5001)},
        &functions);
    if (GetParam().accepted) {
        EXPECT_EQ(message, "(no exception)");
        // Setting the threshold, querying its maximum and enabling channel 2; the third call shows
        // that the configuration went on to the next channel.
        EXPECT_EQ(functions.size(), 3u);
    } else {
        EXPECT_EQ(message, "ValueModified: chSamplerNext.hasSafeGroundThreshold()");
        // Nothing after the refused threshold, not even the channel trigger step.
        EXPECT_EQ(functions, (std::vector<std::string>{
                                 "lumvex_hw_oscilloscope_channel_set_safeground_threshold",
                                 "lumvex_hw_oscilloscope_channel_get_safeground_threshold_max"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Maxima, SafeGroundThresholdTest,
                         testing::Values(ThresholdCase{"LargeMaximum", 10.0, true},
                                         ThresholdCase{"SmallMaximum", 0.5, false}),
                         [](const testing::TestParamInfo<ThresholdCase>& info) {
                             return info.param.name;
                         });

// Takes one setter from each phase: channel, timebase, trigger and trigger input. The range and
// record length cases also store a field that would be applied later, auto ranging and the
// presamples flag, so a run that went on would end with a different function.
TEST(OscilloscopeConfig, ClippedSettingsThrowAndStopTheConfiguration) {
    struct Case {
        const char* function;
        ScopeLayout stored;
    };
    ScopeLayout channelRange;
    channelRange.channels = {channelSection(1, {{8, one32}, {11, 1}})};
    ScopeLayout recordLength;
    // Measure mode, field 5, is applied before the record length, so the clipped call is not the
    // first one and the check of the last call has something to tell apart.
    recordLength.samplerNext = {{15, 100}, {5, 1}};
    recordLength.triggerNext = {{14, 1}};
    ScopeLayout delay;
    delay.triggerNext = {{17, 1}};
    ScopeLayout input;
    input.triggerInputs = {{1, {}, {{9, 2}}, {}}};
    const Case cases[] = {{"lumvex_hw_oscilloscope_channel_set_range", channelRange},
                          {"lumvex_hw_oscilloscope_set_record_length", recordLength},
                          {"lumvex_hw_oscilloscope_trigger_set_delay", delay},
                          {"lumvex_hw_device_trigger_input_set_kind", input}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        std::vector<std::string> functions;
        std::string explanation;
        EXPECT_EQ(failure<ValueClippedException>(
                      c.stored, twoChannelScope({{"trigger_inputs", json::array({1})}}),
                      {fault(c.function, 1)}, &functions, &explanation),
                  "ValueClipped");
        ASSERT_FALSE(functions.empty());
        // The clipped call has to be the last one in the trace.
        EXPECT_EQ(functions.back(), c.function);
        // Explained by the clipped call (on the oscilloscope's handle, 2) and its status.
        EXPECT_EQ(explanation.rfind(std::string(c.function) + "(2, ", 0), 0u) << explanation;
        EXPECT_TRUE(explanation.ends_with(", status 1 \"Value clipped\"")) << explanation;
    }
}

// Status 2 is a warning as well, but only status 1 counts as clipped. The range setter is used
// because the test above shows that it is checked.
TEST(OscilloscopeConfig, WarningsOtherThanClippedPass) {
    ScopeLayout stored;
    stored.channels = {channelSection(1, {{8, one32}})};
    EXPECT_NO_THROW(configure(stored, twoChannelScope(),
                              {fault("lumvex_hw_oscilloscope_channel_set_range", 2)}));
}

// The error -4 on the clock source ends the run after the measure mode, so the record length is
// not set. Catching the library's base exception is enough, because the message identifies the
// error.
TEST(OscilloscopeConfig, LibraryErrorStopsAtTheFailingStep) {
    ScopeLayout stored;
    stored.samplerNext = {{5, 1}, {20, 1}, {15, 1}};
    std::vector<std::string> functions;
    EXPECT_EQ(failure<Lumvex::Hardware::Exception>(
                  stored, twoChannelScope(), {fault("lumvex_hw_oscilloscope_set_clock_source", -4)},
                  &functions),
              "Invalid value");
    EXPECT_EQ(functions, (std::vector<std::string>{"lumvex_hw_oscilloscope_set_measure_mode",
                                                   "lumvex_hw_oscilloscope_set_clock_source"}));
}

} // namespace
