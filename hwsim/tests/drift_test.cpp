// Slow drift of a channel's amplitude and offset over the night's time: each record is the
// undrifted one scaled about the signal's offset and moved, as the drift keys say for the
// time of its measurement's start.
#include "sample_reading.h"
#include "sim_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using hwsim::test::boundsOf;
using hwsim::test::maxOf;
using hwsim::test::measure;
using hwsim::test::minOf;
using nlohmann::json;

// One oscilloscope whose records are ready at the first poll: a 1 kHz sine of 1 V about
// 0.5 V, one period per record, in a range of 4 V.
json scopeScenario(const json& signalExtra, std::uint32_t rawType, const json& clock,
                   unsigned resolution = 12) {
    json signal = {{"shape", "sine"}, {"frequency", 1000}, {"amplitude", 1.0}, {"offset", 0.5}};
    signal.update(signalExtra);
    return {{"clock", clock},
            {"devices",
             {{{"record_length", 1000},
               {"sample_rate", 1e6},
               {"resolution", resolution},
               {"channels", {{{"raw_type", rawType}, {"range", 4.0}, {"signal", signal}}}}}}}};
}

double unixNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct DriftCase {
    std::string name;
    json drift;
    std::uint32_t rawType;
    // The signal's gain about its offset and the offset's shift after `hours`.
    double (*gain)(double hours);
    double (*shift)(double hours);
};

void PrintTo(const DriftCase& c, std::ostream* out) {
    *out << c.name;
}

class Drift : public SimTest, public ::testing::WithParamInterface<DriftCase> {};

// Each start moves the night on by an hour, so measurement k is taken at hour k - 1; the
// first is the signal as it is without drift.
TEST_P(Drift, EachRecordIsTheFirstScaledAndMovedForItsHour) {
    const DriftCase& c = GetParam();
    start(scopeScenario({{"drift", c.drift}}, c.rawType,
                        {{"time_scale", 0}, {"seconds_per_start", 3600}})
              .dump());
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    ASSERT_NE(scope, 0u);
    const hwsim::test::Bounds b = boundsOf(scope, 0);
    const double lsb = 4.0 / 2048; // a raw step at 12 bits, of every type
    const std::vector<double> first = measure(scope).at(0);
    // A sine of 1 V about 0.5 V, whole.
    ASSERT_NEAR(maxOf(first), 1.5, lsb);
    ASSERT_NEAR(minOf(first), -0.5, lsb);
    for (int hour = 1; hour <= 4; ++hour) {
        const std::vector<double> record = measure(scope).at(0);
        ASSERT_EQ(record.size(), first.size());
        const double gain = c.gain(hour);
        const double shift = c.shift(hour);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < record.size(); ++i) {
            const double expected =
                std::clamp(0.5 + gain * (first[i] - 0.5) + shift, b.valueMin, b.valueMax);
            wrong += std::abs(record[i] - expected) <= lsb ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0u) << "hour " << hour << ": gain " << gain << ", shift " << shift
                             << "; sample 250 is " << record[250];
    }
}

double unchanged(double) {
    return 1.0;
}
double still(double) {
    return 0.0;
}
double tenPercentAnHour(double h) {
    return 1.0 + 0.1 * h;
}
double downFiftyMillivoltsAnHour(double h) {
    return -0.05 * h;
}
// A wander of 4 hours: its peak at hour 1, back at hour 2, its trough at hour 3.
double wanderingGain(double h) {
    return 1.0 + 0.2 * std::sin(2.0 * std::numbers::pi * h / 4.0);
}
double wanderingShift(double h) {
    return 0.1 * std::sin(2.0 * std::numbers::pi * h / 4.0);
}
double shrinkingToNothing(double h) {
    return std::max(0.0, 1.0 - 0.4 * h);
}
double growingPastTheRange(double h) {
    return 1.0 + 1.5 * h;
}

const json both = {{"amplitude_per_hour", 0.1}, {"offset_per_hour", -0.05}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Drift,
    ::testing::Values(
        DriftCase{"AmplitudePerHour", {{"amplitude_per_hour", 0.1}}, 32, tenPercentAnHour, still},
        DriftCase{"OffsetPerHour",
                  {{"offset_per_hour", -0.05}},
                  32,
                  unchanged,
                  downFiftyMillivoltsAnHour},
        DriftCase{"BothAsUnsigned16", both, 32, tenPercentAnHour, downFiftyMillivoltsAnHour},
        DriftCase{"BothAsSigned16", both, 2, tenPercentAnHour, downFiftyMillivoltsAnHour},
        DriftCase{"BothAsFloat32", both, 256, tenPercentAnHour, downFiftyMillivoltsAnHour},
        DriftCase{"BothAsFloat64", both, 512, tenPercentAnHour, downFiftyMillivoltsAnHour},
        DriftCase{"WanderOverItsPeriod",
                  {{"period_s", 4 * 3600}, {"amplitude_swing", 0.2}, {"offset_swing", 0.1}},
                  512,
                  wanderingGain,
                  wanderingShift},
        // The amplitude shrinks to a flat line at the offset, and stays there.
        DriftCase{"AmplitudeNeverBelowNothing",
                  {{"amplitude_per_hour", -0.4}},
                  32,
                  shrinkingToNothing,
                  still},
        // Beyond the range the samples saturate, as an overdriven input does.
        DriftCase{
            "SaturatesAtTheRange", {{"amplitude_per_hour", 1.5}}, 32, growingPastTheRange, still}),
    [](const auto& info) { return info.param.name; });

using DriftOfTheGenerator = SimTest;

// A channel showing the generator drifts about the generator's offset, not about zero.
TEST_F(DriftOfTheGenerator, ScalesAboutTheGeneratorsOffset) {
    start(json{
        {"clock", {{"time_scale", 0}, {"seconds_per_start", 3600}}},
        {"devices",
         {{{"type", "generator"}},
          {{"record_length", 1000},
           {"resolution", 16},
           {"channels",
            {{{"range", 4.0},
              {"signal", {{"shape", "generator"}, {"drift", {{"amplitude_per_hour", 1.0}}}}}}}}}}}}
              .dump());
    const lumvex_hw_handle generator = open(0, LUMVEX_HW_DEVICETYPE_GENERATOR);
    const lumvex_hw_handle scope = open(1, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    ASSERT_NE(generator, 0u);
    ASSERT_NE(scope, 0u);
    lumvex_hw_generator_set_amplitude(generator, 0.5);
    lumvex_hw_generator_set_offset(generator, 1.0);
    lumvex_hw_generator_set_output_enable(generator, true);
    lumvex_hw_generator_start(generator);
    const double lsb = 8.0 / 65536;
    const auto first = measure(scope).at(0);
    EXPECT_NEAR(maxOf(first), 1.5, lsb);
    EXPECT_NEAR(minOf(first), 0.5, lsb);
    // An hour later the amplitude has doubled about 1 V.
    const auto later = measure(scope).at(0);
    EXPECT_NEAR(maxOf(later), 2.0, 2 * lsb);
    EXPECT_NEAR(minOf(later), 0.0, 2 * lsb);
}

struct WallClockCase {
    std::string name;
    double startedSecondsAgo; // negative: the night starts later
    double timeScale;
    double hours;     // of the night at the first measurement
    double tolerance; // of the gain, for the moments between the init and the start
};

void PrintTo(const WallClockCase& c, std::ostream* out) {
    *out << c.name;
}

class DriftOnTheWallClock : public SimTest, public ::testing::WithParamInterface<WallClockCase> {};

// With a start time the night is shared by every init that reads the scenario, as a
// restarted program does; the wall clock drives it, scaled.
TEST_P(DriftOnTheWallClock, FollowsTheNightsStartAndScale) {
    const WallClockCase& c = GetParam();
    start(scopeScenario({{"drift", {{"amplitude_per_hour", 0.1}}}}, 512,
                        {{"start", unixNow() - c.startedSecondsAgo}, {"time_scale", c.timeScale}},
                        24)
              .dump());
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    ASSERT_NE(scope, 0u);
    const auto record = measure(scope).at(0);
    const double gain = maxOf(record) - 0.5;
    EXPECT_NEAR(gain, 1.0 + 0.1 * c.hours, c.tolerance);
    EXPECT_NEAR(minOf(record), 0.5 - gain, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriftOnTheWallClock,
    ::testing::Values(WallClockCase{"TwoHoursAgoInRealTime", 7200, 1.0, 2.0, 1e-4},
                      WallClockCase{"TwoSecondsAgoAnHourASecond", 2, 3600, 2.0, 0.05},
                      WallClockCase{"NotBegunYet", -3600, 1.0, 0.0, 1e-9},
                      WallClockCase{"StoppedByAScaleOfNothing", 7200, 0.0, 0.0, 1e-9}),
    [](const auto& info) { return info.param.name; });

class DriftReadInParts : public SimTest, public ::testing::WithParamInterface<std::uint32_t> {};

// A long read goes through a table of the raw codes, short ones compute each sample: both
// give the same samples, drift and glitch alike.
TEST_P(DriftReadInParts, GivesTheSamplesOfOneRead) {
    const std::uint32_t rawType = GetParam();
    json scenario = scopeScenario(
        {{"drift", {{"amplitude_per_hour", 0.1}, {"offset_per_hour", 0.02}}},
         {"glitches", {{"amplitude", 0.3}, {"length", 10000}, {"measurements", {3}}}}},
        rawType, {{"time_scale", 0}, {"seconds_per_start", 7200}});
    const std::uint64_t length = 40000;
    scenario["devices"][0]["record_length"] = length;
    start(scenario.dump());
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    ASSERT_NE(scope, 0u);
    const hwsim::test::Bounds b = boundsOf(scope, 0);
    const double lsb = (b.valueMax - b.valueMin) / static_cast<double>(b.rawMax - b.rawMin);
    const std::size_t bytes = hwsim::test::bytesOf(rawType);
    // Hours 0, 2 and 4; a glitch in the last.
    const double peaks[] = {1.5, 0.5 + 1.2 + 0.04, 0.5 + 1.4 + 0.08 + 0.3};
    for (const double peak : peaks) {
        lumvex_hw_oscilloscope_start(scope);
        ASSERT_TRUE(lumvex_hw_oscilloscope_is_data_ready(scope));
        std::vector<std::byte> whole(length * bytes);
        void* buffers[] = {whole.data()};
        ASSERT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, length), length);
        std::vector<std::byte> parts(length * bytes);
        for (std::uint64_t from = 0; from < length; from += 999) {
            const std::uint64_t n = std::min<std::uint64_t>(999, length - from);
            buffers[0] = parts.data() + from * bytes;
            ASSERT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, from, n), n);
        }
        EXPECT_EQ(parts, whole) << "peak " << peak;
        double highest = b.valueMin;
        for (std::size_t i = 0; i < length; ++i) {
            const double raw = hwsim::test::rawAt(whole, rawType, i);
            highest = std::max(highest, b.valueMin + (raw - static_cast<double>(b.rawMin)) * lsb);
        }
        EXPECT_NEAR(highest, peak, lsb) << "peak " << peak;
    }
}

// 16, 32 and 64 hold 12 bits unsigned; 16 only 8 of them, whose table is short enough for
// every read; 2 and 4 are signed.
INSTANTIATE_TEST_SUITE_P(Cases, DriftReadInParts, ::testing::Values(2u, 4u, 16u, 32u, 64u));

using DriftDefaults = SimTest;

// Without drift keys nothing reads the night: records of a long night are all alike.
TEST_F(DriftDefaults, WithoutDriftEveryRecordIsTheSame) {
    start(scopeScenario(json::object(), 32, {{"time_scale", 0}, {"seconds_per_start", 36000}})
              .dump());
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const auto first = measure(scope);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(measure(scope), first);
    }
}

} // namespace
