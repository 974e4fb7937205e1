#include "config/generator_config.h"
#include "config/oscilloscope_config.h"
#include "config/tests/config_fixture.h"
#include "lsf/tests/support/core_failure.h"
#include "lsf/tests/support/lsf_builder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace quellrec::config;
using namespace quellrec::config::test;

// An instrument with one trigger input or output of id 1 and a file with a
// section of that id and a setting applied before the trigger step; `calls`
// are those made up to the failing id read, none after it.
struct IdCase {
    const char* name;
    json device;
    FileLayout file;
    std::vector<json> calls;
    friend void PrintTo(const IdCase& c, std::ostream* out) { *out << c.name; }
};

void configure(const ConfigFixture& fixture) {
    if (fixture.generator) {
        configureGenerator(*fixture.generator, fixture.generatorSection());
    } else {
        configureOscilloscope(*fixture.scope, fixture.scopeSection());
    }
}

class UnreadableIdTest : public testing::TestWithParam<IdCase> {};

// The section's id is read from the file when it is compared with the
// instrument's, so the failure stops the configuration there.
TEST_P(UnreadableIdTest, FailsTheConfigurationAtTheComparison) {
    const IdCase& c = GetParam();
    // A chunk whose size cannot be told is not taken as a 4-byte id; a read
    // that fails names the library call.
    const std::pair<const char*, const char*> failures[] = {
        {"lumvex_core_riff_chunk_get_data_size", "getChunkData failed"},
        {"lumvex_core_riff_chunk_get_data", "lumvex_core_riff_chunk_get_data failed"}};
    for (const auto& [function, message] : failures) {
        SCOPED_TRACE(function);
        ConfigFixture fixture(c.device, c.file);
        std::string what = "(no exception)";
        {
            const lsftest::CoreFailure unreadable(function);
            try {
                configure(fixture);
            } catch (const std::runtime_error& e) {
                what = e.what();
            }
        }
        EXPECT_EQ(what, message);
        EXPECT_EQ(fixture.calls(), c.calls);
    }
}

GeneratorLayout generatorFile() {
    GeneratorLayout stored;
    stored.settings = {{4, 1}, {2, 1}};
    return stored;
}

FileLayout generatorWithOutputSection() {
    GeneratorLayout stored = generatorFile();
    stored.triggerOutputs = {{1, 1, 2}};
    return FileLayout{{}, stored, {}};
}

FileLayout generatorWithInputSection() {
    GeneratorLayout stored = generatorFile();
    stored.triggerInputs = {{1, {{2, 1}}, {}, {}}};
    return FileLayout{{}, stored, {}};
}

FileLayout scopeWithInputSection() {
    ScopeLayout stored;
    stored.samplerNext = {{5, 1}};
    stored.triggerInputs = {{1, {}, {{2, 1}}, {}}};
    return FileLayout{stored, {}, {}};
}

INSTANTIATE_TEST_SUITE_P(
    Ids, UnreadableIdTest,
    testing::Values(IdCase{"GeneratorOutputId",
                           generatorDevice({{"trigger_outputs", json::array({1})}}),
                           generatorWithOutputSection(),
                           {call("lumvex_hw_generator_stop"),
                            call("lumvex_hw_device_trigger_output_get_id", {0})}},
                    IdCase{"GeneratorInputId",
                           generatorDevice({{"trigger_inputs", json::array({1})}}),
                           generatorWithInputSection(),
                           {call("lumvex_hw_generator_stop"),
                            call("lumvex_hw_device_trigger_input_get_id", {0})}},
                    IdCase{"OscilloscopeInputId",
                           scopeDevice({{"trigger_inputs", json::array({1})}}),
                           scopeWithInputSection(),
                           {call("lumvex_hw_oscilloscope_set_measure_mode", {1}),
                            call("lumvex_hw_device_trigger_input_get_id", {0})}}),
    [](const testing::TestParamInfo<IdCase>& info) { return info.param.name; });

} // namespace
