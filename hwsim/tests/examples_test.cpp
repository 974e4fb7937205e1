// The example scenarios of the README load and behave as their notes say.
#include "sample_reading.h"
#include "sim_fixture.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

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

} // namespace
