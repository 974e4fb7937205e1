// Starting a measurement, waiting for its data (polls or real time) and reading it.
#include "sim_fixture.h"

#include <chrono>
#include <thread>

namespace {

using Acquisition = SimTest;

TEST_F(Acquisition, PollsPacingAnswersFalseNTimesThenTrue) {
    start(R"({"devices": [{"data_ready_after_polls": 3, "record_length": 100}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    EXPECT_FALSE(lumvex_hw_oscilloscope_is_data_ready(scope)); // not started
    for (int round = 0; round < 2; ++round) {
        lumvex_hw_oscilloscope_start(scope);
        std::vector<bool> answers;
        for (int i = 0; i < 5; ++i) {
            answers.push_back(lumvex_hw_oscilloscope_is_data_ready(scope));
        }
        EXPECT_EQ(answers, (std::vector<bool>{false, false, false, true, true})) << round;
        EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    }
}

TEST_F(Acquisition, DataAreNotAvailableBeforeTheMeasurementIsComplete) {
    start(R"({"devices": [{"data_ready_after_polls": 1, "record_length": 10}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    std::vector<std::uint16_t> samples(10);
    void* buffers[] = {samples.data()};
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 10), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -20);
    lumvex_hw_oscilloscope_start(scope);
    EXPECT_FALSE(lumvex_hw_oscilloscope_is_data_ready(scope));
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 10), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -20);
    EXPECT_TRUE(lumvex_hw_oscilloscope_is_data_ready(scope));
    lumvex_hw_oscilloscope_stop(scope); // a complete record stays readable
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 10), 10u);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    lumvex_hw_oscilloscope_start(scope);
    lumvex_hw_oscilloscope_stop(scope); // stopped before it was complete
    EXPECT_FALSE(lumvex_hw_oscilloscope_is_data_ready(scope));
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 10), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -20);
}

TEST_F(Acquisition, RealtimePacingWaitsForTheRecordDuration) {
    // 20000 samples at 100 kHz: 200 ms.
    start(R"({"devices": [{"pacing": "realtime", "record_length": 20000,
                           "sample_rate": 100000}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const auto begin = std::chrono::steady_clock::now();
    lumvex_hw_oscilloscope_start(scope);
    EXPECT_FALSE(lumvex_hw_oscilloscope_is_data_ready(scope));
    while (!lumvex_hw_oscilloscope_is_data_ready(scope)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(200));
    std::vector<std::uint16_t> samples(20000);
    void* buffers[] = {samples.data()};
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 20000), 20000u);

    // A rate so slow that the record would take longer than the clock can count.
    EXPECT_EQ(lumvex_hw_oscilloscope_set_sample_rate(scope, 1e-300), 1e-300);
    lumvex_hw_oscilloscope_start(scope);
    EXPECT_FALSE(lumvex_hw_oscilloscope_is_data_ready(scope));
}

TEST_F(Acquisition, GetDataRawHonoursStartLengthAndSkipsNullBuffers) {
    start(R"({"devices": [{"record_length": 1000, "channels": [
        {"raw_type": 32, "signal": {"shape": "sine", "frequency": 3000}},
        {"raw_type": 512, "signal": {"shape": "triangle", "frequency": 5000}},
        {"raw_type": 16}]}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    lumvex_hw_oscilloscope_start(scope);
    ASSERT_TRUE(lumvex_hw_oscilloscope_is_data_ready(scope));

    std::vector<std::uint16_t> full0(1000);
    std::vector<double> full1(1000);
    void* all[] = {full0.data(), full1.data(), nullptr};
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, all, 3, 0, 1000), 1000u);

    struct Case {
        std::uint64_t start;
        std::uint64_t length;
        std::uint64_t expected;
    };
    for (const Case c : {Case{0, 10, 10}, Case{990, 100, 10}, Case{500, 500, 500}, Case{1000, 5, 0},
                         Case{5000, 5, 0}, Case{3, 0, 0}}) {
        std::vector<std::uint16_t> part0(c.length + 1, 0xBEEF);
        std::vector<double> part1(c.length + 1, -99.0);
        void* buffers[] = {part0.data(), part1.data()};
        EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 2, c.start, c.length),
                  c.expected)
            << c.start << "+" << c.length;
        for (std::uint64_t i = 0; i < c.expected; ++i) {
            ASSERT_EQ(part0[i], full0[c.start + i]);
            ASSERT_EQ(part1[i], full1[c.start + i]);
        }
        EXPECT_EQ(part0[c.expected], 0xBEEF); // nothing written past the count
        EXPECT_EQ(part1[c.expected], -99.0);
    }

    // A null entry is skipped; the others are still filled.
    std::vector<double> only1(1000, -99.0);
    void* skip0[] = {nullptr, only1.data()};
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, skip0, 2, 0, 1000), 1000u);
    EXPECT_EQ(only1, full1);

    void* tooMany[4] = {};
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, tooMany, 4, 0, 10), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -5);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, nullptr, 1, 0, 10), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -4);
}

TEST_F(Acquisition, ChangedSettingsChangeTheRecord) {
    start(R"({"devices": [{"record_length": 100, "channels": [
        {"raw_type": 32, "signal": {"shape": "dc", "amplitude": 0, "offset": 1.0}}]}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    lumvex_hw_oscilloscope_start(scope);
    ASSERT_TRUE(lumvex_hw_oscilloscope_is_data_ready(scope));
    std::vector<std::uint16_t> samples(200);
    void* buffers[] = {samples.data()};
    lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 200);
    EXPECT_EQ(samples[0], 2048 + 512); // 1 V of 4 V at 12 bits
    lumvex_hw_oscilloscope_channel_set_range(scope, 0, 2.0);
    lumvex_hw_oscilloscope_set_record_length(scope, 200);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 200), 200u);
    EXPECT_EQ(samples[199], 2048 + 1024);
    lumvex_hw_oscilloscope_set_resolution(scope, 8);
    lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 200);
    EXPECT_EQ(samples[0], 128 + 64);
}

} // namespace
