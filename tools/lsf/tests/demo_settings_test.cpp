/*
 * Builds the demo description into an LSF file with the command-line tool, then applies that file
 * to simulated instruments and checks what reached them. The data runs from demo.json through
 * demo.lsf and its generator and oscilloscope sections into the configure functions, whose
 * hardware calls the simulator records. The trace is read after the instruments have gone out of
 * scope and the simulator has finished. Two lists of function names then say which setting calls
 * must appear in it.
 */
#include "tool_fixture.h"

#include "config/generator_config.h"
#include "config/oscilloscope_config.h"
#include "config/tests/generator_calls.h"
#include "instrument/objects.h"
#include "lsf/lsf.h"
#include "testsupport/simulator_session.h"

#include <lumvex/hw.h>
#include <memory>
#include <set>

namespace {

using namespace quellrec::lsf;
using namespace quellrec::tools::lsf;
using Lumvex::Hardware::Generator;
using Lumvex::Hardware::Oscilloscope;
using quellrec::config::test::everyGeneratorCall;

// The setting calls of the configuration beyond the generator's (everyGeneratorCall); the demo
// file must make each one.
const char* const settingCallsBeyondTheGenerator[] = {
    "lumvex_hw_device_trigger_input_set_kind",
    "lumvex_hw_oscilloscope_channel_set_enabled",
    "lumvex_hw_oscilloscope_channel_set_coupling",
    "lumvex_hw_oscilloscope_channel_set_range",
    "lumvex_hw_oscilloscope_channel_set_auto_ranging",
    "lumvex_hw_oscilloscope_channel_set_bandwidth",
    "lumvex_hw_oscilloscope_channel_set_safeground_enabled",
    "lumvex_hw_oscilloscope_channel_set_safeground_threshold",
    "lumvex_hw_oscilloscope_channel_trigger_set_enabled",
    "lumvex_hw_oscilloscope_channel_trigger_set_kind",
    "lumvex_hw_oscilloscope_channel_trigger_set_level_mode",
    "lumvex_hw_oscilloscope_channel_trigger_set_level",
    "lumvex_hw_oscilloscope_channel_trigger_set_hysteresis",
    "lumvex_hw_oscilloscope_channel_trigger_set_condition",
    "lumvex_hw_oscilloscope_channel_trigger_set_time",
    "lumvex_hw_oscilloscope_set_measure_mode",
    "lumvex_hw_oscilloscope_set_clock_source",
    "lumvex_hw_oscilloscope_set_clock_source_frequency",
    "lumvex_hw_oscilloscope_set_clock_output",
    "lumvex_hw_oscilloscope_set_clock_output_frequency",
    "lumvex_hw_oscilloscope_set_auto_resolution_mode",
    "lumvex_hw_oscilloscope_set_resolution",
    "lumvex_hw_oscilloscope_set_sample_rate",
    "lumvex_hw_oscilloscope_set_record_length",
    "lumvex_hw_oscilloscope_set_pre_sample_ratio",
    "lumvex_hw_oscilloscope_trigger_set_timeout",
    "lumvex_hw_oscilloscope_set_presamples_valid",
    "lumvex_hw_oscilloscope_trigger_set_delay",
};

// The demo file on the built-in simulated instruments: configuring applies
// every setting without a fault, and a measurement can be stored for each
// channel.
TEST_F(ToolTest, DemoSettingsApplyEverySettingToTheSimulatedInstruments) {
    const Result built = run({"build", LSF_EXAMPLES_DIR "/demo.json", "-o", path("demo.lsf")});
    // A fatal assertion, because the steps below open the file that this build writes.
    ASSERT_EQ(built.status, 0) << built.err;
    quellrec::testsupport::SimulatorSession simulator;
    simulator.startDemo();
    {
        // The list is refreshed after the simulated devices are started and before it is counted,
        // so that the loop below can find them.
        lumvex_hw_devicelist_update();
        // The instruments are owned inside this block, so they are destroyed before
        // simulator.finish() and the reading of the trace.
        std::unique_ptr<Generator> generator;
        std::unique_ptr<Oscilloscope> scope;
        for (std::uint32_t i = 0; i < lumvex_hw_devicelist_get_count(); ++i) {
            const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(i);
            // The generator is tried first, so an item that could open as both kinds is taken as a
            // generator here. If several items of a kind are listed, the last one is kept.
            if (lumvex_hw_devicelistitem_can_open(item, LUMVEX_HW_DEVICETYPE_GENERATOR)) {
                generator =
                    std::make_unique<Generator>(lumvex_hw_devicelistitem_open_generator(item));
            } else if (lumvex_hw_devicelistitem_can_open(item, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE)) {
                scope = std::make_unique<Oscilloscope>(
                    lumvex_hw_devicelistitem_open_oscilloscope(item));
            }
        }
        ASSERT_TRUE(generator && scope);
        LSF lsf(path("demo.lsf"), 1);
        // Both sections are dereferenced below, so a null pointer has to end the test here.
        ASSERT_NE(lsf.generatorSection(), nullptr);
        ASSERT_NE(lsf.scopeSection(), nullptr);
        EXPECT_NO_THROW(quellrec::config::configureGenerator(*generator, *lsf.generatorSection()));
        EXPECT_NO_THROW(quellrec::config::configureOscilloscope(*scope, *lsf.scopeSection()));
        // The exact count keeps the loop below from passing without storing anything.
        ASSERT_EQ(lsf.scopeSection()->channels().size(), 2u);
        for (ChannelSection& channel : lsf.scopeSection()->channels()) {
            // Two bytes a sample: 20000 zero bytes make 10000 samples of the 16-bit type passed
            // below.
            const std::vector<std::byte> samples(2 * 10000);
            EXPECT_NO_THROW(channel.storeSamples(samples, LUMVEX_HW_DATARAWTYPE_UINT16, -2, 2, 0,
                                                 32768, 65535));
        }
    }
    simulator.finish();

    // A set of names shows that a function was called, but not how often, in what order or with
    // which arguments.
    std::set<std::string> called;
    for (const auto& call : simulator.trace()) {
        // A call recorded without a status counts as successful. This also catches calls that
        // failed without making the configure functions throw.
        EXPECT_EQ(call.value("status", 0), 0) << call.dump();
        called.insert(call.at("fn").get<std::string>());
    }
    for (const char* function : everyGeneratorCall) {
        EXPECT_TRUE(called.contains(function)) << function;
    }
    for (const char* function : settingCallsBeyondTheGenerator) {
        EXPECT_TRUE(called.contains(function)) << function;
    }
}

} // namespace
