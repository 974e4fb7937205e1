/*
 * Checks the reader that turns a time, spelled either as text with colons and a point or as a file
 * name with dashes, into a UTC instant, its offset in minutes and its count of fraction digits.
 * One table feeds a single parameterised test. A case with an instant must give all three results,
 * and a case without one must be refused.
 */
#include "lsf/measurement_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using namespace quellrec::lsf;

// 2024-05-17T07:03:27 UTC.
constexpr std::int64_t may17 = 1715929407;

struct TimeCase {
    const char* title;
    const char* text;
    TimeSpelling spelling;
    // None: the text is refused.
    std::optional<MeasurementInstant> instant;
    // Signed, negative west of UTC. Both numbers are compared only when the text was read, so
    // refused cases leave them out.
    int offsetMinutes = 0;
    int fractionDigits = 0;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.title;
}

class MeasurementTimes : public testing::TestWithParam<TimeCase> {};

TEST_P(MeasurementTimes, ReadAsTheirSpellingSays) {
    const TimeCase& c = GetParam();
    const std::optional<ParsedTime> time = parseMeasurementTime(c.text, c.spelling);
    // Stops the test when only one side has a value, so the instant of the case can be
    // dereferenced below.
    ASSERT_EQ(time.has_value(), c.instant.has_value()) << c.text;
    if (time) {
        EXPECT_EQ(time->instant, *c.instant);
        EXPECT_EQ(time->offsetMinutes, c.offsetMinutes);
        EXPECT_EQ(time->fractionDigits, c.fractionDigits);
    }
}

constexpr auto text = TimeSpelling::text;
constexpr auto name = TimeSpelling::fileName;

// Offsets are subtracted: 07:03:27 at -0130 is 90 * 60 = 5400 seconds later in UTC, and -2359
// gives 1439 * 60 = 86340. A fraction is scaled by its length, so the single digit 5 means
// 500000000 nanoseconds. The leap second 23:59:60 gets the same count as the midnight that follows
// it. In an accepted case the outer braces make the optional and the inner ones the instant.
INSTANTIATE_TEST_SUITE_P(
    Times, MeasurementTimes,
    testing::Values(
        TimeCase{"Text", "2024-05-17T09:03:27.041275613+0200", text, {{may17, 41275613}}, 120, 9},
        TimeCase{"Name", "2024-05-17T09-03-27-041275613+0200", name, {{may17, 41275613}}, 120, 9},
        TimeCase{"TextWithoutFraction", "2024-05-17T07:03:27+0000", text, {{may17, 0}}, 0, 0},
        TimeCase{"TextWithAShortFraction",
                 "2024-05-17T07:03:27.5+0000",
                 text,
                 {{may17, 500000000}},
                 0,
                 1},
        // In a name a "-" before digits and the offset is the fraction's point ...
        TimeCase{"NameWithAShortFraction",
                 "2024-05-17T07-03-27-5-0130",
                 name,
                 {{may17 + 5400, 500000000}},
                 -90,
                 1},
        // ... and a "-" before four digits and nothing more is a west offset's sign.
        TimeCase{"NameWithoutFractionWest", "2024-05-17T05-33-27-0130", name, {{may17, 0}}, -90, 0},
        TimeCase{"LeapSecond", "2016-12-31T23:59:60+0000", text, {{1483228800, 0}}, 0, 0},
        TimeCase{"LatestOffset", "2024-05-17T07:03:27-2359", text, {{may17 + 86340, 0}}, -1439, 0},
        TimeCase{"EmptyFraction", "2024-05-17T07:03:27.+0000", text, std::nullopt},
        TimeCase{"TenDigitsOfFraction", "2024-05-17T07:03:27.0412756130+0000", text, std::nullopt},
        TimeCase{"NameSpelledAsText", "2024-05-17T07:03:27+0000", name, std::nullopt},
        TimeCase{"TextSpelledAsName", "2024-05-17T07-03-27+0000", text, std::nullopt},
        TimeCase{"NameWithFractionAndNoOffset", "2024-05-17T07-03-27-041275613", name,
                 std::nullopt},
        TimeCase{"SomethingAfter", "2024-05-17T07:03:27+0000 ", text, std::nullopt},
        TimeCase{"Second61", "2024-05-17T07:03:61+0000", text, std::nullopt},
        TimeCase{"OffsetHour24", "2024-05-17T07:03:27+2400", text, std::nullopt},
        TimeCase{"NoLeapDay", "2023-02-29T07:03:27+0000", text, std::nullopt},
        TimeCase{"MonthZero", "2024-00-17T07:03:27+0000", text, std::nullopt}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
