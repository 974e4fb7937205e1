// Glitches: a step of set size over set samples, laid over the records of the listed
// measurements and of others by a seeded chance; the same scenario gives the same glitches.
#include "sample_reading.h"
#include "sim_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using hwsim::test::measure;
using nlohmann::json;

// A record's glitch as found against the same record without one: where it starts, how
// many samples it holds and by how much they differ (all of them alike, or NaN).
struct Found {
    std::uint64_t measurement = 0;
    std::size_t start = 0;
    std::size_t length = 0;
    double step = 0.0;
    bool operator==(const Found&) const = default;
};

std::vector<Found> glitchesIn(const std::vector<std::vector<double>>& records,
                              const std::vector<double>& clean) {
    std::vector<Found> found;
    for (std::size_t m = 0; m < records.size(); ++m) {
        Found f{m + 1, 0, 0, 0.0};
        for (std::size_t i = 0; i < clean.size(); ++i) {
            const double d = records[m][i] - clean[i];
            if (std::abs(d) < 1e-9) {
                continue;
            }
            if (f.length == 0) {
                f.start = i;
                f.step = d;
            } else if (i != f.start + f.length || std::abs(d - f.step) > 1e-9) {
                f.step = NAN; // not one step in a row
            }
            ++f.length;
        }
        if (f.length > 0) {
            found.push_back(f);
        }
    }
    return found;
}

// One oscilloscope with two channels of one sine as float64 samples, quantised to 24 bits,
// records ready at the first poll.
json glitchScenario(const json& glitches0, const json& glitches1, std::uint64_t recordLength) {
    auto channel = [](const json& glitches) {
        json signal = {{"shape", "sine"}, {"frequency", 1000}, {"amplitude", 1.0}};
        if (!glitches.is_null()) {
            signal["glitches"] = glitches;
        }
        return json{{"raw_type", 512}, {"range", 4.0}, {"signal", signal}};
    };
    return {{"devices",
             {{{"record_length", recordLength},
               {"resolution", 24},
               {"channels", {channel(glitches0), channel(glitches1)}}}}}};
}

// Measures `count` records and gives each channel's, and a clean record of the same signal.
struct Night {
    std::vector<std::vector<std::vector<double>>> records; // [channel][measurement][sample]
    std::vector<double> clean;
};

Night measureNight(lumvex_hw_handle scope, int count) {
    Night n;
    n.records.resize(2);
    for (int m = 0; m < count; ++m) {
        const auto values = measure(scope);
        n.records[0].push_back(values.at(0));
        n.records[1].push_back(values.at(1));
    }
    return n;
}

using Glitches = SimTest;

TEST_F(Glitches, InTheListedMeasurementsOnlyWithTheirSizeAndLength) {
    start(glitchScenario({{"amplitude", 0.75}, {"length", 50}, {"measurements", {2, 5}}}, nullptr,
                         1000)
              .dump());
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    ASSERT_NE(scope, 0u);
    const Night night = measureNight(scope, 6);
    // Channel 2 has no glitches: every record of it is the clean one.
    const std::vector<double>& clean = night.records[1][0];
    for (const auto& record : night.records[1]) {
        EXPECT_EQ(record, clean);
    }
    const auto found = glitchesIn(night.records[0], clean);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].measurement, 2u);
    EXPECT_EQ(found[1].measurement, 5u);
    for (const Found& f : found) {
        EXPECT_EQ(f.length, 50u);
        EXPECT_NEAR(f.step, 0.75, 1e-6) << "measurement " << f.measurement;
        EXPECT_LE(f.start + f.length, 1000u);
    }
}

// Many measurements with a chance of 1 in 4: about a quarter glitch, the same ones with the
// same seed in a fresh session, others with another seed or on another channel.
TEST_F(Glitches, ByChanceAsTheSeedDrawsThem) {
    const int count = 400;
    auto night = [&](std::uint64_t seed) {
        const json g = {{"amplitude", -0.5}, {"length", 10}, {"chance", 0.25}, {"seed", seed}};
        start(glitchScenario(g, g, 200).dump());
        const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
        const Night n = measureNight(scope, count);
        finish();
        return n;
    };
    // The clean record: a session without glitches.
    start(glitchScenario(nullptr, nullptr, 200).dump());
    const std::vector<double> clean = measure(open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE)).at(0);
    finish();

    const Night first = night(7);
    const auto found = glitchesIn(first.records[0], clean);
    EXPECT_GT(found.size(), 60u);
    EXPECT_LT(found.size(), 140u);
    std::set<std::size_t> starts;
    for (const Found& f : found) {
        EXPECT_EQ(f.length, 10u) << "measurement " << f.measurement;
        EXPECT_NEAR(f.step, -0.5, 1e-6) << "measurement " << f.measurement;
        starts.insert(f.start);
    }
    // Their places spread over the record.
    EXPECT_GT(starts.size(), found.size() / 2);
    EXPECT_LT(*starts.begin(), 40u);
    EXPECT_GT(*starts.rbegin(), 150u);

    EXPECT_EQ(glitchesIn(night(7).records[0], clean), found);
    EXPECT_NE(glitchesIn(night(8).records[0], clean), found);
    EXPECT_NE(glitchesIn(first.records[1], clean), found);
}

// Reads of parts of a record, also of one that repeats a shorter stretch kept by the
// simulator, give the samples of the whole record, glitch included.
TEST_F(Glitches, PartsOfARecordReadAsTheWhole) {
    // 1 kHz at 1 MS/s repeats every 1000 samples: far fewer are kept than the record holds.
    const std::uint64_t length = 200000;
    start(glitchScenario({{"amplitude", 0.25}, {"length", 70000}, {"measurements", {2}}}, nullptr,
                         length)
              .dump());
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const std::vector<double> clean = measure(scope).at(0);
    const std::vector<double> whole = measure(scope).at(0);
    const auto found = glitchesIn({whole}, clean);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].length, 70000u);
    EXPECT_NEAR(found[0].step, 0.25, 1e-6);

    std::vector<double> parts;
    std::vector<double> part(length);
    void* buffers[] = {part.data(), nullptr};
    for (std::uint64_t from = 0; from < length;) {
        const std::uint64_t n = std::min<std::uint64_t>(length - from, 12345 + from / 7);
        ASSERT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 2, from, n), n);
        // Float64 samples hold value / range.
        for (std::uint64_t i = 0; i < n; ++i) {
            parts.push_back(part[i] * 4.0);
        }
        from += n;
    }
    EXPECT_EQ(parts, whole);
}

struct SizeCase {
    std::string name;
    json glitches;
    std::size_t length; // of the glitch found
    double step;        // the difference it makes, saturated at the range
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class GlitchSize : public SimTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(GlitchSize, IsCutToTheRecordAndTheRange) {
    start(glitchScenario(nullptr, nullptr, 1000).dump());
    const std::vector<double> clean = measure(open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE)).at(0);
    finish();
    start(glitchScenario(GetParam().glitches, nullptr, 1000).dump());
    const auto record = measure(open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE)).at(0);
    std::size_t length = 0;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const double expected = std::min(clean[i] + GetParam().step, 4.0);
        length += std::abs(record[i] - clean[i]) > 1e-9 ? 1 : 0;
        if (std::abs(record[i] - clean[i]) > 1e-9) {
            EXPECT_NEAR(record[i], expected, 1e-6) << i;
        }
    }
    EXPECT_EQ(length, GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlitchSize,
    ::testing::Values(
        SizeCase{"OneSampleByDefault", {{"amplitude", 0.5}, {"measurements", {1}}}, 1, 0.5},
        SizeCase{"LongerThanTheRecord",
                 {{"amplitude", 0.5}, {"length", 5000}, {"measurements", {1}}},
                 1000,
                 0.5},
        // Every sample of the sine lifted by 3.5 V but those that stay below the range.
        SizeCase{"SaturatesAtTheRange",
                 {{"amplitude", 3.5}, {"length", 1000}, {"measurements", {1}}},
                 1000,
                 3.5},
        SizeCase{"ChanceOfOneInEveryMeasurement", {{"amplitude", 0.5}, {"chance", 1}}, 1, 0.5},
        SizeCase{"ChanceOfNothingNever", {{"amplitude", 0.5}, {"chance", 0}}, 0, 0.0}),
    [](const auto& info) { return info.param.name; });

} // namespace
