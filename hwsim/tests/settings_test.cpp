// Limits: values beyond a limit are clipped with status 1; invalid values refused.
#include "sim_fixture.h"

#include <cmath>

namespace {

using Settings = SimTest;

constexpr const char* limitedScope = R"({"devices": [{
    "max_sample_rate": 2e6, "max_record_length": 5000, "record_length": 1000,
    "sample_rate": 1e6, "measure_modes": 2,
    "channels": [{"safeground_threshold_max": 0.5, "trigger_conditions": 3}]},
    {"type": "generator"}]})";

TEST_F(Settings, ValuesBeyondTheLimitsAreClipped) {
    start(limitedScope);
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    struct Case {
        const char* what;
        std::function<double()> set;
        double returned;
        std::int32_t status;
        std::function<double()> readBack;
    };
    auto rate = [&] { return lumvex_hw_oscilloscope_get_sample_rate(scope); };
    auto length = [&] {
        return static_cast<double>(lumvex_hw_oscilloscope_get_record_length(scope));
    };
    const Case cases[] = {
        {"rate within", [&] { return lumvex_hw_oscilloscope_set_sample_rate(scope, 1.5e6); }, 1.5e6,
         0, rate},
        {"rate at limit", [&] { return lumvex_hw_oscilloscope_set_sample_rate(scope, 2e6); }, 2e6,
         0, rate},
        {"rate beyond", [&] { return lumvex_hw_oscilloscope_set_sample_rate(scope, 1e9); }, 2e6, 1,
         rate},
        {"length within",
         [&] { return double(lumvex_hw_oscilloscope_set_record_length(scope, 4000)); }, 4000, 0,
         length},
        {"length beyond",
         [&] { return double(lumvex_hw_oscilloscope_set_record_length(scope, 5001)); }, 5000, 1,
         length},
        {"threshold within",
         [&] { return lumvex_hw_oscilloscope_channel_set_safeground_threshold(scope, 0, 0.25); },
         0.25, 0, nullptr},
        {"threshold beyond",
         [&] { return lumvex_hw_oscilloscope_channel_set_safeground_threshold(scope, 0, 0.6); },
         0.5, 1, nullptr},
        {"threshold below zero, no lower limit",
         [&] { return lumvex_hw_oscilloscope_channel_set_safeground_threshold(scope, 0, -0.1); },
         -0.1, 0, nullptr},
        {"pre-sample ratio at its upper end",
         [&] { return lumvex_hw_oscilloscope_set_pre_sample_ratio(scope, 1.0); }, 1.0, 0, nullptr},
        {"pre-sample ratio at its lower end",
         [&] { return lumvex_hw_oscilloscope_set_pre_sample_ratio(scope, 0.0); }, 0.0, 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.set(), c.returned) << c.what;
        EXPECT_EQ(lumvex_hw_get_last_status(), c.status) << c.what;
        if (c.readBack) {
            EXPECT_EQ(c.readBack(), c.returned) << c.what;
        }
    }
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_get_safeground_threshold_max(scope, 0), 0.5);
    EXPECT_STREQ(
        (lumvex_hw_oscilloscope_set_sample_rate(scope, 3e6), lumvex_hw_get_last_status_str()),
        "Value clipped");
}

TEST_F(Settings, InvalidValuesAreRefusedAndChangeNothing) {
    start(limitedScope);
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const lumvex_hw_handle generator = open(1, LUMVEX_HW_DEVICETYPE_GENERATOR);
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"rate 0", [&] { lumvex_hw_oscilloscope_set_sample_rate(scope, 0.0); }},
        {"rate NaN", [&] { lumvex_hw_oscilloscope_set_sample_rate(scope, std::nan("")); }},
        {"length 0", [&] { lumvex_hw_oscilloscope_set_record_length(scope, 0); }},
        {"resolution 0", [&] { lumvex_hw_oscilloscope_set_resolution(scope, 0); }},
        {"range -1", [&] { lumvex_hw_oscilloscope_channel_set_range(scope, 0, -1.0); }},
        {"mode not offered", [&] { lumvex_hw_oscilloscope_set_measure_mode(scope, 1); }},
        {"condition not offered",
         [&] { lumvex_hw_oscilloscope_channel_trigger_set_condition(scope, 0, 4); }},
        {"signal type 3", [&] { lumvex_hw_generator_set_signal_type(generator, 3); }},
        {"frequency 0", [&] { lumvex_hw_generator_set_frequency(generator, 0.0); }},
        {"pre-sample ratio above 1",
         [&] { lumvex_hw_oscilloscope_set_pre_sample_ratio(scope, 1.5); }},
        {"pre-sample ratio below 0",
         [&] { lumvex_hw_oscilloscope_set_pre_sample_ratio(scope, -0.25); }},
        {"pre-sample ratio NaN",
         [&] { lumvex_hw_oscilloscope_set_pre_sample_ratio(scope, std::nan("")); }},
        {"waveform without buffer",
         [&] { lumvex_hw_generator_set_data_raw(generator, nullptr, 4); }},
    };
    for (const auto& c : cases) {
        c.call();
        EXPECT_EQ(lumvex_hw_get_last_status(), -4) << c.what;
    }
    EXPECT_EQ(lumvex_hw_oscilloscope_get_sample_rate(scope), 1e6);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_record_length(scope), 1000u);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_resolution(scope), 12u);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_measure_mode(scope, 2), 2u);
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_trigger_set_condition(scope, 0, 2), 2u);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
}

TEST_F(Settings, SettersWithoutLimitsTakeTheValueAsked) {
    start("{}");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const lumvex_hw_handle generator = open(1, LUMVEX_HW_DEVICETYPE_GENERATOR);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_clock_source(scope, 2), 2u);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_clock_source_frequency(scope, 10e6), 10e6);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_clock_output(scope, 4), 4u);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_clock_output_frequency(scope, 5e6), 5e6);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_auto_resolution_mode(scope, 0), 0u);
    EXPECT_TRUE(lumvex_hw_oscilloscope_set_presamples_valid(scope, true));
    EXPECT_EQ(lumvex_hw_oscilloscope_trigger_set_timeout(scope, 1.5), 1.5);
    EXPECT_EQ(lumvex_hw_oscilloscope_trigger_set_delay(scope, 1.5e-9), 1.5e-9);
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_set_coupling(scope, 0, 16), 16u);
    EXPECT_TRUE(lumvex_hw_oscilloscope_channel_set_auto_ranging(scope, 0, true));
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_set_bandwidth(scope, 0, 1000.0), 1000.0);
    EXPECT_TRUE(lumvex_hw_oscilloscope_channel_set_safeground_enabled(scope, 0, true));
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_trigger_set_level_mode(scope, 0, 2), 2u);
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_trigger_set_hysteresis(scope, 0, 1, 0.125), 0.125);
    EXPECT_EQ(lumvex_hw_device_trigger_input_set_kind(scope, 1, 1ull << 40), 1ull << 40);
    EXPECT_TRUE(lumvex_hw_device_trigger_input_set_enabled(scope, 1, true));
    EXPECT_EQ(lumvex_hw_device_trigger_output_set_event(generator, 0, 3), 3u);
    EXPECT_EQ(lumvex_hw_generator_set_frequency_mode(generator, 2), 2u);
    EXPECT_EQ(lumvex_hw_generator_set_frequency(generator, 1234.5), 1234.5);
    EXPECT_EQ(lumvex_hw_generator_set_amplitude(generator, 0.5), 0.5);
    EXPECT_EQ(lumvex_hw_generator_set_offset(generator, -0.25), -0.25);
    EXPECT_EQ(lumvex_hw_generator_set_symmetry(generator, 0.25), 0.25);
    EXPECT_EQ(lumvex_hw_generator_set_phase(generator, 0.5), 0.5);
    EXPECT_EQ(lumvex_hw_generator_set_width(generator, 1e-4), 1e-4);
    EXPECT_EQ(lumvex_hw_generator_set_leading_edge_time(generator, 1e-8), 1e-8);
    EXPECT_EQ(lumvex_hw_generator_set_trailing_edge_time(generator, 2e-8), 2e-8);
    EXPECT_EQ(lumvex_hw_generator_set_mode(generator, 2), 2u);
    EXPECT_EQ(lumvex_hw_generator_set_burst_count(generator, 5), 5u);
    EXPECT_EQ(lumvex_hw_generator_set_burst_sample_count(generator, 50), 50u);
    EXPECT_TRUE(lumvex_hw_generator_set_output_invert(generator, true));
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    // Only the scenario's limits clip; the generator has none.
    EXPECT_EQ(lumvex_hw_generator_set_symmetry(generator, 2.0), 2.0);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
}

} // namespace
