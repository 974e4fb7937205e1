// A night of the simulator's night scenario, as a monitored host has one: the stored
// measurements follow the drift of channel 1 from file to file, and when the instruments
// leave the device list the logger ends with the failure of the call it was making.

#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <set>
#include <string>

using namespace quellrec::systest;

namespace {

// The example night with a clock of its own: each measurement takes 6 minutes of the night
// and nothing else moves it, so the instruments leave during measurement 30 (at 3 h).
Json nightByMeasurements() {
    std::ifstream in(QUELLREC_NIGHT_SCENARIO);
    Json night = Json::parse(in);
    night["clock"] = {{"time_scale", 0}, {"seconds_per_start", 360}};
    return night;
}

// Channel 1's drift in the example: its gain about the offset and its offset, at `hours`.
double driftGain(double hours) {
    return 1.0 + 0.02 * hours + 0.03 * std::sin(2.0 * std::numbers::pi * hours / 4.0);
}
double driftOffset(double hours) {
    return 0.005 * hours + 0.02 * std::sin(2.0 * std::numbers::pi * hours / 4.0);
}

TEST(Night, StoredSummariesFollowTheDriftUntilTheInstrumentsLeave) {
    Workspace workspace;
    const RunResult result = runOn(workspace, nightByMeasurements());
    expectFailure(workspace, result, "Object gone");

    // The call that found the oscilloscope gone is the one of measurement 30 waiting for
    // its data; the handles of the lost instruments are all closed at the end.
    const auto ready = workspace.calls("lumvex_hw_oscilloscope_is_data_ready");
    ASSERT_FALSE(ready.empty());
    EXPECT_EQ(ready.back()["status"], -11);
    EXPECT_EQ(ready.back()["serial"], 10001);
    EXPECT_EQ(workspace.calls("lumvex_hw_oscilloscope_start").size(), 30u);
    expectFinishedClean(workspace);

    const Json summary =
        Json::parse(lsfOutput({"summary", "--json", workspace.file("data").string()}));
    const Json& rows = summary["measurements"];
    ASSERT_EQ(rows.size(), 29u);
    EXPECT_EQ(summary["summary"]["files"], 29);
    EXPECT_EQ(summary["summary"]["skipped"], 0);
    // The demo settings: the generator's sine of 1 V on channel 1 in a range of 2 V at
    // 12 bits.
    const double step = 4.0 / 4096;
    std::set<double> maxima;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double hours = 0.1 * static_cast<double>(k);
        const Json& ch1 = rows[k]["channels"][0];
        ASSERT_EQ(ch1["channel"], 1);
        const double gain = driftGain(hours);
        const double offset = driftOffset(hours);
        EXPECT_NEAR(ch1["max"].get<double>(), offset + gain, 2 * step) << "file " << k;
        EXPECT_NEAR(ch1["min"].get<double>(), offset - gain, 2 * step) << "file " << k;
        EXPECT_NEAR(ch1["mean"].get<double>(), offset, 2 * step) << "file " << k;
        // RMS of an offset sine: the root of offset² + gain² / 2.
        EXPECT_NEAR(ch1["rms"].get<double>(), std::sqrt(offset * offset + gain * gain / 2),
                    2 * step)
            << "file " << k;
        maxima.insert(ch1["max"].get<double>());
    }
    // Far from every record alike.
    EXPECT_GT(maxima.size(), 20u);
}

} // namespace
