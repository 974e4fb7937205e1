// The whole configuration a run with the demo settings makes, call by call as the simulator
// traces it: the generator's settings, then the oscilloscope's, up to its first start.

#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace quellrec::systest;

namespace {

constexpr int generatorSerial = 20001;
constexpr int scopeSerial = 10001;

struct Call {
    std::string function;
    std::vector<Json> args;
};

// A real as the settings file holds it: the description's value on the field's fixed-point
// grid of `fractionBits` bits. The logger passes exactly this on for unrounded fields.
double stored(double value, int fractionBits) {
    return std::ldexp(std::round(std::ldexp(value, fractionBits)), -fractionBits);
}

// examples/demo.json's generator settings, applied in their fixed order.
std::vector<Call> generatorConfiguration() {
    return {
        {"lumvex_hw_generator_stop", {}}, // stop_first
        // Trigger input 1 (the generator's only one, index 0): its "current" record.
        {"lumvex_hw_device_trigger_input_get_id", {0}},
        {"lumvex_hw_device_trigger_input_set_enabled", {0, false}},
        {"lumvex_hw_device_trigger_input_set_kind", {0, 1}},
        // Trigger output 5 (index 0).
        {"lumvex_hw_device_trigger_output_get_id", {0}},
        {"lumvex_hw_device_trigger_output_set_enabled", {0, true}},
        {"lumvex_hw_device_trigger_output_set_event", {0, 1}},
        {"lumvex_hw_generator_set_output_enable", {true}},
        {"lumvex_hw_generator_set_signal_type", {1}},
        // The int16 waveform matches the generator's raw type 2: 128 bytes, 64 samples.
        {"lumvex_hw_generator_get_data_raw_type", {}},
        {"lumvex_hw_generator_set_data_raw", {64}},
        {"lumvex_hw_generator_set_output_invert", {false}},
        {"lumvex_hw_generator_set_frequency_mode", {1}},
        {"lumvex_hw_generator_set_frequency", {1000.0}},
        {"lumvex_hw_generator_set_amplitude", {1.0}},
        {"lumvex_hw_generator_set_offset", {0.0}},
        {"lumvex_hw_generator_set_symmetry", {0.5}},
        {"lumvex_hw_generator_set_phase", {0.0}},
        {"lumvex_hw_generator_set_width", {stored(0.0005, 52)}},
        {"lumvex_hw_generator_set_leading_edge_time", {stored(1e-8, 52)}},
        {"lumvex_hw_generator_set_trailing_edge_time", {stored(1e-8, 52)}},
        {"lumvex_hw_generator_set_mode", {1}},
        {"lumvex_hw_generator_set_burst_count", {1}},
        {"lumvex_hw_generator_set_burst_sample_count", {64}},
        {"lumvex_hw_generator_start", {}}, // start_at_the_end
    };
}

// One channel's settings and channel trigger, as both demo channels hold them apart from the
// range and whether the trigger is enabled. `c` is the channel index (number - 1).
std::vector<Call> channelConfiguration(int c, double range, bool triggerEnabled) {
    return {
        {"lumvex_hw_oscilloscope_channel_set_enabled", {c, true}},
        {"lumvex_hw_oscilloscope_channel_set_coupling", {c, 1}},
        {"lumvex_hw_oscilloscope_channel_set_range", {c, range}},
        {"lumvex_hw_oscilloscope_channel_set_auto_ranging", {c, false}},
        {"lumvex_hw_oscilloscope_channel_set_bandwidth", {c, 1e8}},
        {"lumvex_hw_oscilloscope_channel_set_safeground_enabled", {c, false}},
        {"lumvex_hw_oscilloscope_channel_set_safeground_threshold", {c, 0.5}},
        // Read for the tolerance of the threshold's read-back.
        {"lumvex_hw_oscilloscope_channel_get_safeground_threshold_max", {c}},
        {"lumvex_hw_oscilloscope_channel_trigger_set_enabled", {c, triggerEnabled}},
        {"lumvex_hw_oscilloscope_channel_trigger_set_kind", {c, 1}},
        {"lumvex_hw_oscilloscope_channel_trigger_set_level_mode", {c, 1}},
        // Level mode 1: the first level is passed as stored, not scaled by the range.
        {"lumvex_hw_oscilloscope_channel_trigger_set_level", {c, 0, 0.5}},
        {"lumvex_hw_oscilloscope_channel_trigger_set_hysteresis", {c, 0, stored(0.05, 52)}},
        {"lumvex_hw_oscilloscope_channel_trigger_get_conditions", {c}},
        {"lumvex_hw_oscilloscope_channel_trigger_set_condition", {c, 1}},
        {"lumvex_hw_oscilloscope_channel_trigger_get_time_count", {c}},
        // Times are rounded to whole picoseconds.
        {"lumvex_hw_oscilloscope_channel_trigger_set_time", {c, 0, 1e-6}},
        {"lumvex_hw_oscilloscope_channel_trigger_set_level", {c, 1, stored(0.4, 52)}},
        {"lumvex_hw_oscilloscope_channel_trigger_set_hysteresis", {c, 1, stored(0.05, 52)}},
        {"lumvex_hw_oscilloscope_channel_trigger_get_time_count", {c}},
        {"lumvex_hw_oscilloscope_channel_trigger_set_time", {c, 1, 2e-6}},
    };
}

// examples/demo.json's oscilloscope settings: channels, timebase, oscilloscope-wide trigger,
// trigger inputs; then the measurement cycle reads the record length and starts.
std::vector<Call> oscilloscopeConfiguration() {
    std::vector<Call> calls = channelConfiguration(0, 2.0, true);
    const std::vector<Call> second = channelConfiguration(1, 1.0, false);
    calls.insert(calls.end(), second.begin(), second.end());
    const std::vector<Call> rest = {
        {"lumvex_hw_oscilloscope_set_measure_mode", {2}},
        {"lumvex_hw_oscilloscope_set_clock_source", {1}},
        {"lumvex_hw_oscilloscope_set_clock_source_frequency", {1e7}},
        {"lumvex_hw_oscilloscope_set_clock_output", {1}},
        {"lumvex_hw_oscilloscope_set_clock_output_frequency", {1e7}},
        {"lumvex_hw_oscilloscope_set_auto_resolution_mode", {1}},
        {"lumvex_hw_oscilloscope_set_resolution", {12}},
        {"lumvex_hw_oscilloscope_set_sample_rate", {1e6}},
        {"lumvex_hw_oscilloscope_set_record_length", {10000}},
        {"lumvex_hw_oscilloscope_set_pre_sample_ratio", {0.5}},
        // Rounded to whole nanoseconds.
        {"lumvex_hw_oscilloscope_trigger_set_timeout", {0.1}},
        {"lumvex_hw_oscilloscope_set_presamples_valid", {false}},
        {"lumvex_hw_oscilloscope_trigger_set_delay", {0.0}},
        // Each trigger input section is compared with every input: ids 1 and 2 at 0 and 1.
        {"lumvex_hw_device_trigger_input_get_id", {0}},
        {"lumvex_hw_device_trigger_input_set_enabled", {0, false}},
        {"lumvex_hw_device_trigger_input_set_kind", {0, 1}},
        {"lumvex_hw_device_trigger_input_get_id", {1}},
        {"lumvex_hw_device_trigger_input_get_id", {0}},
        {"lumvex_hw_device_trigger_input_get_id", {1}},
        {"lumvex_hw_device_trigger_input_set_enabled", {1, false}},
        {"lumvex_hw_device_trigger_input_set_kind", {1, 1}},
        {"lumvex_hw_oscilloscope_get_record_length", {}},
        {"lumvex_hw_oscilloscope_start", {}},
    };
    calls.insert(calls.end(), rest.begin(), rest.end());
    return calls;
}

// Doubles may differ from the expected ones by the last bits of the decimal rounding steps;
// a missing rounding or conversion is orders of magnitude larger.
bool sameArgument(const Json& actual, const Json& expected) {
    if (expected.is_number_float()) {
        if (!actual.is_number()) {
            return false;
        }
        const double a = actual.get<double>();
        const double e = expected.get<double>();
        return std::abs(a - e) <= 1e-15 * std::abs(e);
    }
    return actual == expected;
}

bool sameArguments(const Json& actual, const std::vector<Json>& expected) {
    return actual.is_array() && actual.size() == expected.size() &&
           std::equal(expected.begin(), expected.end(), actual.begin(), sameArgument);
}

// The calls in [begin, end) are exactly `expected`, each on `serial` and with status 0.
void expectCalls(const std::vector<Json>& trace, std::size_t begin, std::size_t end,
                 const std::vector<Call>& expected, int serial) {
    for (std::size_t i = 0; i < std::max(end - begin, expected.size()); ++i) {
        SCOPED_TRACE("configuration call " + std::to_string(i + 1));
        if (i >= end - begin) {
            ADD_FAILURE() << "missing " << expected[i].function;
            return;
        }
        const Json& call = trace[begin + i];
        if (i >= expected.size()) {
            ADD_FAILURE() << "unexpected " << call.dump();
            return;
        }
        // After a wrong function everything that follows only echoes the shift.
        ASSERT_EQ(call.value("fn", ""), expected[i].function) << call.dump();
        EXPECT_TRUE(sameArguments(call["args"], expected[i].args))
            << call.dump() << " expected args " << Json(expected[i].args).dump();
        EXPECT_EQ(call.value("serial", 0), serial) << call.dump();
        EXPECT_EQ(call.value("status", -1), 0) << call.dump();
    }
}

// Index of the first call of `function` on `serial` at or after `from`, if any.
std::optional<std::size_t> find(const std::vector<Json>& trace, std::size_t from,
                                const std::string& function, std::optional<int> serial = {}) {
    for (std::size_t i = from; i < trace.size(); ++i) {
        if (trace[i].value("fn", "") == function &&
            (!serial || trace[i].value("serial", 0) == *serial)) {
            return i;
        }
    }
    return std::nullopt;
}

TEST(Configuration, DemoSettingsAreAppliedInFullAndInOrderBeforeTheFirstMeasurement) {
    Workspace workspace;
    // The interrupt arrives during the second start: one measurement is stored.
    const RunResult result = runOn(workspace, interruptedAtStart(2));
    expectExit(result, 0);
    EXPECT_EQ(workspace.stored().size(), 1u);
    EXPECT_EQ(record(workspace.status()).text, "Measuring");
    expectFinishedClean(workspace);

    const std::vector<Json> trace = workspace.trace();
    // The generator is configured right after its name is read for "Found awg : ", up to
    // the oscilloscope search, which begins with a device count.
    const auto name = find(trace, 0, "lumvex_hw_device_get_name", generatorSerial);
    ASSERT_TRUE(name);
    std::size_t generatorBegin = *name;
    while (generatorBegin < trace.size() &&
           trace[generatorBegin].value("fn", "") == "lumvex_hw_device_get_name") {
        ++generatorBegin;
    }
    const auto search = find(trace, generatorBegin, "lumvex_hw_devicelist_get_count");
    ASSERT_TRUE(search);
    {
        SCOPED_TRACE("generator");
        expectCalls(trace, generatorBegin, *search, generatorConfiguration(), generatorSerial);
    }

    // The oscilloscope is configured after its serial number is read, up to its first start.
    const auto serialNumber =
        find(trace, *search, "lumvex_hw_device_get_serial_number", scopeSerial);
    ASSERT_TRUE(serialNumber);
    const auto start = find(trace, *serialNumber, "lumvex_hw_oscilloscope_start");
    ASSERT_TRUE(start);
    {
        SCOPED_TRACE("oscilloscope");
        expectCalls(trace, *serialNumber + 1, *start + 1, oscilloscopeConfiguration(), scopeSerial);
    }
}

} // namespace
