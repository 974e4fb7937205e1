// The example scenarios of the README load and behave as their notes say.
#include "sample_reading.h"
#include "sim_fixture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using hwsim::test::maxOf;
using hwsim::test::measure;
using hwsim::test::minOf;

class Examples : public SimTest {
protected:
    void startExample(const std::string& name) {
        const std::string path = std::string(HWSIM_EXAMPLES_DIR) + "/" + name;
        testing::internal::CaptureStderr();
        startOn(path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(lumvex_hw_get_last_status(), 0) << path;
    }
};

TEST_F(Examples, FourChannelScopeShowsItsFourSignals) {
    startExample("four-channel-scope.json");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    ASSERT_NE(scope, 0u);
    char name[16];
    lumvex_hw_device_get_name(scope, name, sizeof name);
    EXPECT_STREQ(name, "SIM-SCOPE4");
    ASSERT_EQ(lumvex_hw_oscilloscope_get_channel_count(scope), 4u);
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_get_data_raw_type(scope, 2), 2u);
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_get_data_raw_type(scope, 3), 256u);
    EXPECT_FALSE(lumvex_hw_oscilloscope_channel_has_trigger(scope, 3));

    // Real time: a record is ready 0.1 s after its start.
    lumvex_hw_oscilloscope_start(scope);
    EXPECT_FALSE(lumvex_hw_oscilloscope_is_data_ready(scope));
    const auto v = measure(scope);
    ASSERT_EQ(v.size(), 4u);
    const double step = 20.0 / 8192; // one raw step of channel 1 at 14 bits
    EXPECT_NEAR(maxOf(v[0]), 16.0, step);
    EXPECT_NEAR(minOf(v[0]), -16.0, step);
    EXPECT_NEAR(maxOf(v[1]), 0.1, 0.006);
    EXPECT_NEAR(minOf(v[1]), -0.1, 0.006);
    EXPECT_NEAR(minOf(v[2]), 0.0, 1e-3);
    EXPECT_NEAR(maxOf(v[2]), 5.0, 1e-3);
    EXPECT_NEAR(maxOf(v[3]), 3.0, 1e-3);
    EXPECT_NEAR(minOf(v[3]), -3.0, 1e-3);
}

std::atomic<int> interrupts{0};

TEST_F(Examples, FaultsActAsTheirNotesSay) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = [](int) { ++interrupts; };
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &action, &previous), 0);
    startExample("faults.json");

    // Shows up at the third update.
    for (int update = 1; update <= 3; ++update) {
        lumvex_hw_devicelist_update();
        EXPECT_EQ(lumvex_hw_devicelist_get_count(), update == 3 ? 1u : 0u) << update;
    }
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_sample_rate(scope, 1e6), 500000.0);
    EXPECT_EQ(lumvex_hw_get_last_status(), 1);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_sample_rate(scope), 1e6);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_sample_rate(scope, 1e6), 1e6);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);

    lumvex_hw_oscilloscope_start(scope);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    lumvex_hw_oscilloscope_start(scope);
    EXPECT_EQ(lumvex_hw_get_last_status(), -11);
    EXPECT_STREQ(lumvex_hw_get_last_status_str(), "Device gone");
    lumvex_hw_oscilloscope_start(scope);
    ASSERT_TRUE(lumvex_hw_oscilloscope_is_data_ready(scope));

    std::vector<std::uint16_t> first(1000), second(1000);
    void* buffers[] = {first.data(), second.data()};
    for (int read = 1; read <= 5; ++read) {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 2, 0, 1000), 1000u);
        const double took = secondsSince(begin);
        if (read == 3) {
            EXPECT_GE(took, 1.5);
        } else {
            EXPECT_LT(took, 1.0) << read;
        }
        EXPECT_EQ(interrupts, read == 5 ? 1 : 0) << read;
    }
    sigaction(SIGINT, &previous, nullptr);
    // Channel 2 holds 0.5 V: 256 steps of 4 V / 2048 above the zero code 2048.
    EXPECT_EQ(second[0], 2048 + 256);
}

// The night's notes: both instruments there at its start, both away from 3 h to 5.5 h, and
// channel 1 drifted by 6 h as its keys say; a glitch on channel 2 now and then.
class NightExample : public Examples {
protected:
    nlohmann::json night() const {
        std::ifstream in(std::string(HWSIM_EXAMPLES_DIR) + "/night.json");
        return nlohmann::json::parse(in);
    }

    // The example as it runs when its night began `hours` of night ago.
    void startAtHour(double hours) {
        nlohmann::json scenario = night();
        const double scale = scenario["clock"]["time_scale"];
        scenario["clock"]["start"] = unixNow() - hours * 3600 / scale;
        start(scenario.dump());
        ASSERT_EQ(lumvex_hw_get_last_status(), 0);
    }

    static double unixNow() {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    static std::uint32_t listedCount() {
        lumvex_hw_devicelist_update();
        return lumvex_hw_devicelist_get_count();
    }
};

TEST_F(NightExample, BothInstrumentsLeaveForAWhile) {
    startExample("night.json");
    EXPECT_EQ(listedCount(), 2u);
    finish();
    // A minute of the wall clock is 10 hours: a second either way is 10 minutes.
    startAtHour(4.0);
    EXPECT_EQ(listedCount(), 0u);
    finish();
    startAtHour(6.0);
    EXPECT_EQ(listedCount(), 2u);
}

TEST_F(NightExample, ChannelOneHasDriftedBySixHours) {
    startAtHour(6.0);
    const lumvex_hw_handle generator = open(0, LUMVEX_HW_DEVICETYPE_GENERATOR);
    const lumvex_hw_handle scope = open(1, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    ASSERT_NE(scope, 0u);
    // As the demo's settings set the generator: a sine of 1 V.
    lumvex_hw_generator_set_output_enable(generator, true);
    lumvex_hw_generator_start(generator);
    const auto v = measure(scope);
    ASSERT_EQ(v.size(), 2u);
    // After 6 h: 12 % more amplitude and 30 mV more offset; the wander of 4 h is at its
    // zero again. Each wall-clock second between the start written and the measurement
    // moves the peak by about 9 mV; two such seconds are allowed.
    EXPECT_NEAR(maxOf(v[0]), 0.03 + 1.12, 0.02);
    EXPECT_NEAR(minOf(v[0]), 0.03 - 1.12, 0.02);
}

TEST_F(NightExample, ChannelTwoGlitchesNowAndThen) {
    // As fast as the records can be read.
    nlohmann::json scenario = night();
    scenario["devices"][1]["pacing"] = "polls";
    // The night's clock runs with the wall clock: on a slow machine 5000 records outlast the
    // instruments' departure at 3 h, which this test is not about.
    for (nlohmann::json& device : scenario["devices"]) {
        device.erase("departures");
    }
    start(scenario.dump());
    const lumvex_hw_handle scope = open(1, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    ASSERT_NE(scope, 0u);
    // The noise is the same in every record, so a spike of 0.5 V over 200 samples is all that
    // sets a record apart from one without.
    const std::vector<double> clean = measure(scope).at(1);
    int glitched = 0;
    for (int m = 0; m < 5000; ++m) {
        const std::vector<double> record = measure(scope).at(1);
        int raised = 0;
        for (std::size_t i = 0; i < record.size(); ++i) {
            raised += std::abs(record[i] - clean[i] - 0.5) < 1e-3 ? 1 : 0;
        }
        ASSERT_TRUE(raised == 0 || raised == 200) << raised;
        glitched += raised == 200 ? 1 : 0;
    }
    // One in 500 by the seeded chance.
    EXPECT_GE(glitched, 3);
    EXPECT_LE(glitched, 20);
}

} // namespace
