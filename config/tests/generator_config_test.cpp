/*
 * Runs configureGenerator against a simulated generator and compares the library calls it makes
 * with the expected ones. Each test describes a settings file as a GeneratorLayout, and a
 * ConfigFixture turns it into a stored section and an open generator. Table-driven cases cover the
 * conversion of single fields, the loading of waveforms and the handling of the clipped status;
 * the other tests cover order, trigger matching and errors. Where an exception is expected, the
 * recorded calls also show at which step the configuration stopped.
 */
#include "config/generator_config.h"
#include "config/tests/config_fixture.h"
#include "config/tests/generator_calls.h"
#include "instrument/exceptions.h"
#include "lsf/tests/support/core_failure.h"
#include "lsf/tests/support/lsf_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quellrec::config;
using namespace quellrec::config::test;
// The field cases below give setter names without this prefix, and the test body puts it back
// before comparing.
constexpr const char* prefix = "lumvex_hw_generator_";

FileLayout fileWith(const GeneratorLayout& generator) {
    return FileLayout{{}, generator, {}};
}

// Runs a whole configuration and returns what it called. The trace is read while the fixture is
// alive, so the calls that close the generator afterwards are not in the result. An exception from
// the configuration passes through to the test.
std::vector<json> configure(const GeneratorLayout& stored, const json& device = generatorDevice(),
                            const std::vector<json>& faults = {}) {
    ConfigFixture fixture(device, fileWith(stored), faults);
    configureGenerator(*fixture.generator, fixture.generatorSection());
    return fixture.calls();
}

GeneratorLayout settings(const Fields& fields) {
    GeneratorLayout stored;
    stored.settings = fields;
    return stored;
}

// An empty result also means that no trigger id was queried: the instrument has one input and one
// output, but without a stored section there is nothing to match them with.
TEST(GeneratorConfig, FileWithoutSettingsLeavesTheGeneratorUntouched) {
    // Inputs and outputs on the instrument, but no section for them.
    EXPECT_EQ(configure(settings({}), generatorDevice({{"trigger_inputs", json::array({1})},
                                                       {"trigger_outputs", json::array({5})}})),
              std::vector<json>{});
}

struct FieldCase {
    const char* name;
    Fields fields;
    std::vector<json> expected; // function names without the generator prefix
    // GoogleTest finds this overload by argument lookup and prints the case's name in a failure
    // instead of the raw bytes of the struct.
    friend void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }
};

class GeneratorFieldTest : public testing::TestWithParam<FieldCase> {};

// Each case stores only its own fields, so the complete trace must equal the expected list; an
// extra call fails the case just as a missing one does.
TEST_P(GeneratorFieldTest, PassesTheConvertedValue) {
    std::vector<json> expected;
    for (const json& made : GetParam().expected) {
        expected.push_back(call(prefix + made.at("fn").get<std::string>(),
                                made.at("args").get<std::vector<json>>()));
    }
    EXPECT_EQ(configure(settings(GetParam().fields)), expected);
}

// Raw values for 0.5: 2^31 with 32 fraction bits and 2^51 with 52. Half of `half52` is therefore
// 0.25, as the phase case uses it.
constexpr std::int64_t half32 = one32 / 2;
constexpr std::int64_t half52 = one52 / 2;

// The keys are field numbers and the values are raw record contents. Frequency 16777216000 / 2^24
// gives 1000.0. Signal type keeps the low 32 bits, so 0x100000004 becomes 4, while mode passes the
// same number whole. Flags are true for any nonzero value, such as 5. Stop and start are
// different: zero makes no call at all, whereas output enable at zero still makes a call with
// false. Amplitude comes before offset even when the offset is listed first.
INSTANTIATE_TEST_SUITE_P(
    Fields, GeneratorFieldTest,
    testing::Values(
        FieldCase{"StopAtZeroIsNoStop", {{4, 0}}, {}},
        FieldCase{"StopWhenSet", {{4, 7}}, {call("stop")}},
        FieldCase{"StartAtZeroIsNoStart", {{3, 0}}, {}},
        FieldCase{"StartWhenSet", {{3, 1}}, {call("start")}},
        FieldCase{"OutputEnableFlag", {{2, 5}}, {call("set_output_enable", {true})}},
        FieldCase{"OutputDisabled", {{2, 0}}, {call("set_output_enable", {false})}},
        FieldCase{"SignalTypeLow32Bits", {{8, 0x100000004}}, {call("set_signal_type", {4})}},
        FieldCase{"OutputInvert", {{25, 1}}, {call("set_output_invert", {true})}},
        FieldCase{"FrequencyMode", {{5, 2}}, {call("set_frequency_mode", {2})}},
        FieldCase{
            "Frequency24FractionBits", {{10, 16777216000}}, {call("set_frequency", {1000.0})}},
        FieldCase{"Amplitude32FractionBits", {{12, half32}}, {call("set_amplitude", {0.5})}},
        FieldCase{"OffsetAloneIsOnlyTheOffset", {{14, -half32}}, {call("set_offset", {-0.5})}},
        FieldCase{"AmplitudeBeforeOffset",
                  {{14, half32}, {12, 2 * half32}},
                  {call("set_amplitude", {1.0}), call("set_offset", {0.5})}},
        FieldCase{"Symmetry52FractionBits", {{17, half52}}, {call("set_symmetry", {0.5})}},
        FieldCase{"Phase", {{23, half52 / 2}}, {call("set_phase", {0.25})}},
        FieldCase{"Width", {{27, half52}}, {call("set_width", {0.5})}},
        FieldCase{"LeadingEdgeTime", {{30, half52}}, {call("set_leading_edge_time", {0.5})}},
        FieldCase{"TrailingEdgeTime", {{31, half52}}, {call("set_trailing_edge_time", {0.5})}},
        FieldCase{"Mode64Bits", {{24, 0x100000004}}, {call("set_mode", {0x100000004})}},
        FieldCase{"BurstCount", {{6, 3}}, {call("set_burst_count", {3})}},
        FieldCase{"BurstSampleCount", {{28, 5000}}, {call("set_burst_sample_count", {5000})}},
        // Fields the generator has no setting for are not applied.
        FieldCase{"UnknownFieldsIgnored", {{7, 1}, {40, 9}}, {}}),
    [](const testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

// Compares names only, so the converted values do not matter here. The 17 fields give one call
// each; the trigger input adds two, the trigger output three and the waveform two, which makes the
// 24 entries of everyGeneratorCall. A new step in the configuration has to be added to that list
// in its place.
TEST(GeneratorConfig, StepsRunInTheirFixedOrder) {
    GeneratorLayout stored;
    // The raw value 1 is tiny in the fixed-point fields but nonzero, which the stop and start
    // fields need to produce their calls.
    for (int field : {2, 3, 4, 5, 6, 8, 10, 12, 14, 17, 23, 24, 25, 27, 28, 30, 31}) {
        stored.settings[field] = 1;
    }
    stored.triggerInputs = {{1, {{2, 1}}, {}, {}}};
    stored.triggerOutputs = {{5, 1, 2}};
    // This code matches raw type 2, which generatorDevice reports by default. With another type
    // the configuration would query the type but not load the data, and the sequence would lack
    // set_data_raw.
    stored.format = lsftest::generatorFormat(0x2002);
    stored.data = lsftest::Bytes(8, 0);
    ConfigFixture fixture(generatorDevice({{"trigger_inputs", json::array({1})},
                                           {"trigger_outputs", json::array({5})}}),
                          fileWith(stored));
    configureGenerator(*fixture.generator, fixture.generatorSection());
    EXPECT_EQ(fixture.functions(), std::vector<std::string>(std::begin(everyGeneratorCall),
                                                            std::end(everyGeneratorCall)));
}

struct WaveformCase {
    const char* name;
    std::uint16_t typeCode;
    std::optional<std::size_t> bytes; // none: no "DATA" chunk
    std::uint32_t generatorRawType;
    std::vector<json> expected;
    friend void PrintTo(const WaveformCase& c, std::ostream* out) { *out << c.name; }
};

class WaveformTest : public testing::TestWithParam<WaveformCase> {};

// The code in the format record is compared with the raw type the generator reports, and data is
// handed over only when they agree. The trace shows the number of samples, not their contents, so
// the fill byte has no influence on the result.
TEST_P(WaveformTest, LoadsOnlyAMatchingRawType) {
    const WaveformCase& c = GetParam();
    GeneratorLayout stored;
    stored.format = lsftest::generatorFormat(c.typeCode);
    if (c.bytes) {
        stored.data = lsftest::Bytes(*c.bytes, 0x5a);
    }
    EXPECT_EQ(configure(stored, generatorDevice({{"data_raw_type", c.generatorRawType}})),
              c.expected);
}

const json rawTypeQuery = call("lumvex_hw_generator_get_data_raw_type");

// The argument of set_data_raw counts samples, not bytes: 200 bytes of 16-bit samples are 100, and
// 203 bytes of 64-bit samples are 25 with the last 3 bytes left out. Codes 0x2002 and 0x0002 lead
// to the same result. A mismatch or an unknown code shows after the query, so the query remains in
// the trace; code 0 or a missing data chunk ends the step before it.
INSTANTIATE_TEST_SUITE_P(
    Waveforms, WaveformTest,
    testing::Values(WaveformCase{"Int16Samples",
                                 0x2002,
                                 200,
                                 2,
                                 {rawTypeQuery, call("lumvex_hw_generator_set_data_raw", {100})}},
                    WaveformCase{"CodeWithoutTheFlagBit",
                                 0x0002,
                                 200,
                                 2,
                                 {rawTypeQuery, call("lumvex_hw_generator_set_data_raw", {100})}},
                    WaveformCase{"Float64SamplesCountWholeSamples",
                                 0x2005,
                                 203,
                                 512,
                                 {rawTypeQuery, call("lumvex_hw_generator_set_data_raw", {25})}},
                    WaveformCase{"Uint8Samples",
                                 0x2011,
                                 7,
                                 16,
                                 {rawTypeQuery, call("lumvex_hw_generator_set_data_raw", {7})}},
                    WaveformCase{"OtherRawTypeIsNotLoaded", 0x2004, 200, 2, {rawTypeQuery}},
                    WaveformCase{"UnknownCodeIsNotLoaded", 0x2007, 200, 2, {rawTypeQuery}},
                    WaveformCase{"NoWaveformCode", 0, 200, 2, {}},
                    WaveformCase{"CodeWithoutBytesIsSkipped", 0x2002, std::nullopt, 2, {}}),
    [](const testing::TestParamInfo<WaveformCase>& info) { return info.param.name; });

// At raw type 2 the same unknown code is merely not loaded. When the generator reports 0 it is not
// turned away as a mismatch, and the configuration fails with an exception because there is no
// sample size to divide the byte count by.
TEST(GeneratorConfig, UnknownCodeOnARawTypeZeroGeneratorHasNoSampleSize) {
    GeneratorLayout stored;
    stored.format = lsftest::generatorFormat(0x2007);
    stored.data = lsftest::Bytes(16, 0);
    ConfigFixture fixture(generatorDevice(), fileWith(stored),
                          {faultReturning("lumvex_hw_generator_get_data_raw_type", 0)});
    // The exception is caught by hand because its text is compared too, which EXPECT_THROW cannot
    // do. FAIL covers the run that throws nothing.
    try {
        configureGenerator(*fixture.generator, fixture.generatorSection());
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid argument.");
    }
    // The query is the only call, so the exception came before any data reached the generator.
    EXPECT_EQ(fixture.functions(),
              std::vector<std::string>{"lumvex_hw_generator_get_data_raw_type"});
}

// The instrument's inputs have the ids 1 and 2 at the indices 0 and 1. Every section is compared
// with both ids, and the search does not end at a match: the last section matches index 0 and
// index 1 is still read. Sections that share an id are both applied, here first the enabled flag
// and later the kind. Section 7 matches nothing and sets nothing.
TEST(GeneratorConfig, TriggerInputsMatchByIdAgainstEverySectionInFileOrder) {
    GeneratorLayout stored;
    // The current records hold the settings; the next records must not be used.
    stored.triggerInputs = {{2, {{2, 1}}, {{2, 0}, {9, 99}}, {}},
                            {7, {{2, 1}}, {}, {}},
                            {2, {{9, 0x100000005}}, {}, {}},
                            {1, {}, {{2, 1}}, {}}};
    // Two id queries for each of the four sections, with a setter directly after the query that
    // matched. The kind 0x100000005 arrives with all its 64 bits.
    const std::vector<json> expected = {
        call("lumvex_hw_device_trigger_input_get_id", {0}),
        call("lumvex_hw_device_trigger_input_get_id", {1}),
        call("lumvex_hw_device_trigger_input_set_enabled", {1, true}),
        call("lumvex_hw_device_trigger_input_get_id", {0}),
        call("lumvex_hw_device_trigger_input_get_id", {1}),
        call("lumvex_hw_device_trigger_input_get_id", {0}),
        call("lumvex_hw_device_trigger_input_get_id", {1}),
        call("lumvex_hw_device_trigger_input_set_kind", {1, 0x100000005}),
        call("lumvex_hw_device_trigger_input_get_id", {0}),
        call("lumvex_hw_device_trigger_input_get_id", {1}),
    };
    EXPECT_EQ(configure(stored, generatorDevice({{"trigger_inputs", {1, 2}}})), expected);
}

// The sections hold id, enabled flag and event. Id 6 is found at index 1, id 9 nowhere and id 5 at
// index 0, after which index 1 is still queried. A disabled output gets its event as well, and
// 0xffffffff stays an unsigned number instead of becoming -1.
TEST(GeneratorConfig, TriggerOutputsMatchById) {
    GeneratorLayout stored;
    stored.triggerOutputs = {{6, 1, 4}, {9, 1, 1}, {5, 0, 0xffffffffu}};
    const std::vector<json> expected = {
        call("lumvex_hw_device_trigger_output_get_id", {0}),
        call("lumvex_hw_device_trigger_output_get_id", {1}),
        call("lumvex_hw_device_trigger_output_set_enabled", {1, true}),
        call("lumvex_hw_device_trigger_output_set_event", {1, 4}),
        call("lumvex_hw_device_trigger_output_get_id", {0}),
        call("lumvex_hw_device_trigger_output_get_id", {1}),
        call("lumvex_hw_device_trigger_output_get_id", {0}),
        call("lumvex_hw_device_trigger_output_set_enabled", {0, false}),
        call("lumvex_hw_device_trigger_output_set_event", {0, 0xffffffffu}),
        call("lumvex_hw_device_trigger_output_get_id", {1}),
    };
    EXPECT_EQ(configure(stored, generatorDevice({{"trigger_outputs", {5, 6}}})), expected);
}

// The stored id must be read only when there is an output to compare it with. A read leaves no
// entry in the instrument's trace, so the test makes chunk reads fail and looks for the exception
// instead.
TEST(GeneratorConfig, GeneratorWithoutOutputsReadsNoOutputId) {
    GeneratorLayout stored;
    stored.triggerOutputs = {{5, 1, 4}};
    // With the file's chunks unreadable, reading the "TOID" throws.
    struct Case {
        json outputs;
        std::string failure;
        std::vector<json> calls;
    };
    // The second case is the counterpart that proves the failure takes effect: with one output,
    // its id is queried first and then reading the stored id throws.
    const Case cases[] = {
        {json::array(), "(no exception)", {}},
        {json::array({5}),
         "lumvex_core_riff_chunk_get_data failed",
         {call("lumvex_hw_device_trigger_output_get_id", {0})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputs.dump());
        ConfigFixture fixture(generatorDevice({{"trigger_outputs", c.outputs}}), fileWith(stored));
        std::string failure = "(no exception)";
        {
            // Made after the fixture, so that writing and opening the settings file are not
            // disturbed, and ended with the block before the results are compared.
            const lsftest::CoreFailure unreadable("lumvex_core_riff_chunk_get_data");
            try {
                configureGenerator(*fixture.generator, fixture.generatorSection());
            } catch (const std::runtime_error& e) {
                failure = e.what();
            }
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(fixture.calls(), c.calls);
    }
}

// Status 1 means that the instrument clipped the value. The same status is given first to an
// ordinary setter, which goes through, and then to a trigger input setter, which throws.
TEST(GeneratorConfig, OnlyTriggerInputSettingsAreCheckedForClipping) {
    // Status 1 after an ordinary setting passes.
    EXPECT_NO_THROW(configure(settings({{10, 16777216000}}), generatorDevice(),
                              {fault("lumvex_hw_generator_set_frequency", 1)}));

    GeneratorLayout stored = settings({{10, 16777216000}});
    stored.triggerInputs = {{1, {{2, 1}, {9, 3}}, {}, {}}};
    ConfigFixture fixture(generatorDevice({{"trigger_inputs", json::array({1})}}), fileWith(stored),
                          {fault("lumvex_hw_device_trigger_input_set_enabled", 1)});
    EXPECT_THROW(configureGenerator(*fixture.generator, fixture.generatorSection()),
                 ValueClippedException);
    // Neither the kind of the same input (field 9) nor the frequency follows, since the exception
    // leaves the configuration at once.
    EXPECT_EQ(fixture.functions(),
              (std::vector<std::string>{"lumvex_hw_device_trigger_input_get_id",
                                        "lumvex_hw_device_trigger_input_set_enabled"}));
}

// `checked` tells whether status 1 after this function must end the configuration with a
// ValueClippedException.
struct ClippedCase {
    const char* function; // without "lumvex_hw_"
    bool checked;
    friend void PrintTo(const ClippedCase& c, std::ostream* out) { *out << c.function; }
};

class ClippedStatusTest : public testing::TestWithParam<ClippedCase> {};

// Every step of the generator configuration, with one trigger input and one
// trigger output matching their sections.
ConfigFixture everyStep(const std::vector<json>& faults) {
    GeneratorLayout stored;
    for (int field : {2, 3, 4, 5, 6, 8, 10, 12, 14, 17, 23, 24, 25, 27, 28, 30, 31}) {
        stored.settings[field] = 1;
    }
    // Field 9 is stored besides field 2, unlike in the order test, so that set_kind is called too
    // and can be given the fault.
    stored.triggerInputs = {{1, {{2, 1}, {9, 3}}, {}, {}}};
    stored.triggerOutputs = {{5, 1, 2}};
    stored.format = lsftest::generatorFormat(0x2002);
    stored.data = lsftest::Bytes(8, 0);
    // The fixture can be neither copied nor moved, because it has unique_ptr members and declares
    // its own destructor. Returning it as a temporary constructs it directly in the caller's
    // variable; a named local variable here would not compile.
    return ConfigFixture(generatorDevice({{"trigger_inputs", json::array({1})},
                                          {"trigger_outputs", json::array({5})}}),
                         fileWith(stored), faults);
}

// A checked function must be the last call made. For an unchecked one it is not enough that
// nothing is thrown: the sequence must equal that of a run without the fault and end with the
// start, so a step skipped quietly would be noticed.
TEST_P(ClippedStatusTest, ThrowsOnlyWhereTheSettingIsChecked) {
    const std::string function = std::string("lumvex_hw_") + GetParam().function;
    ConfigFixture fixture = everyStep({fault(function, 1)});
    if (GetParam().checked) {
        EXPECT_THROW(configureGenerator(*fixture.generator, fixture.generatorSection()),
                     ValueClippedException);
        // back() on an empty vector is undefined, so the test stops here if nothing was recorded.
        ASSERT_FALSE(fixture.functions().empty());
        EXPECT_EQ(fixture.functions().back(), function);
    } else {
        // The configuration goes on to its end, the same as without the status.
        EXPECT_NO_THROW(configureGenerator(*fixture.generator, fixture.generatorSection()));
        ConfigFixture unclipped = everyStep({});
        configureGenerator(*unclipped.generator, unclipped.generatorSection());
        EXPECT_EQ(fixture.functions(), unclipped.functions());
        EXPECT_EQ(fixture.functions().back(), "lumvex_hw_generator_start");
    }
}

// Lists the setters that everyStep reaches, along with stop and start; only the two trigger input
// setters are checked. A new setter needs a row here and a field in everyStep, otherwise its fault
// would never be triggered.
INSTANTIATE_TEST_SUITE_P(Calls, ClippedStatusTest,
                         testing::Values(ClippedCase{"device_trigger_input_set_enabled", true},
                                         ClippedCase{"device_trigger_input_set_kind", true},
                                         ClippedCase{"device_trigger_output_set_enabled", false},
                                         ClippedCase{"device_trigger_output_set_event", false},
                                         ClippedCase{"generator_stop", false},
                                         ClippedCase{"generator_set_output_enable", false},
                                         ClippedCase{"generator_set_signal_type", false},
                                         ClippedCase{"generator_set_data_raw", false},
                                         ClippedCase{"generator_set_output_invert", false},
                                         ClippedCase{"generator_set_frequency_mode", false},
                                         ClippedCase{"generator_set_frequency", false},
                                         ClippedCase{"generator_set_amplitude", false},
                                         ClippedCase{"generator_set_offset", false},
                                         ClippedCase{"generator_set_symmetry", false},
                                         ClippedCase{"generator_set_phase", false},
                                         ClippedCase{"generator_set_width", false},
                                         ClippedCase{"generator_set_leading_edge_time", false},
                                         ClippedCase{"generator_set_trailing_edge_time", false},
                                         ClippedCase{"generator_set_mode", false},
                                         ClippedCase{"generator_set_burst_count", false},
                                         ClippedCase{"generator_set_burst_sample_count", false},
                                         ClippedCase{"generator_start", false}),
                         [](const testing::TestParamInfo<ClippedCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, and the function names consist of these.
                             return info.param.function;
                         });

// A negative status is an error, not a warning, and throws for an ordinary setter too. The
// frequency is set, the amplitude fails with -11, and the offset and the start stored after it are
// not reached.
TEST(GeneratorConfig, LibraryErrorStopsAtTheFailingStep) {
    ConfigFixture fixture(generatorDevice(),
                          fileWith(settings({{10, 1}, {12, 1}, {14, 1}, {3, 1}})),
                          {fault("lumvex_hw_generator_set_amplitude", -11)});
    EXPECT_THROW(configureGenerator(*fixture.generator, fixture.generatorSection()),
                 Lumvex::Hardware::ObjectGoneException);
    EXPECT_EQ(fixture.functions(), (std::vector<std::string>{"lumvex_hw_generator_set_frequency",
                                                             "lumvex_hw_generator_set_amplitude"}));
}

} // namespace
