/*
 * Checks how a measurement's time text and serial are turned into a file name, and how such a name
 * is read back into a moment. The strict readers, isMeasurementFileName and
 * measurementNameInstant, run over one shared table and must agree on each name in it. The looser
 * parseMeasurementFileName has its own test, because it also takes shorter fractions. Expected
 * moments come from the C library's calendar or from written-out constants, so a mistake in the
 * date arithmetic cannot confirm itself.
 */
#include "lsf/measurement_name.h"

#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <string>

namespace {

using namespace quellrec::lsf;

// Only the colons and the point change. The offset keeps its sign, so in a west name the dash
// before the fraction and the dash before the offset are the same character.
TEST(MeasurementFileName, ReplacesColonsAndDotsAndAppendsSerial) {
    EXPECT_EQ(measurementFileName("2024-05-17T09:03:27.041275613+0200", "12345"),
              "2024-05-17T09-03-27-041275613+0200_12345.lsf");
    EXPECT_EQ(measurementFileName("2024-05-17T09:03:27.041275613-0800", "0"),
              "2024-05-17T09-03-27-041275613-0800_0.lsf");
}

TEST(MeasurementFileName, IntoANameReplacesWhatItHeld) {
    // 65 characters against the 44 of the result, so overwriting without shortening would leave a
    // visible tail.
    std::string name = "a longer name than any measurement's, which must not stay in part";
    measurementFileName("2024-05-17T09:03:27.041275613+0200", "12345", name);
    EXPECT_EQ(name, "2024-05-17T09-03-27-041275613+0200_12345.lsf");
}

// Seconds since the epoch of a UTC calendar time, by the C library.
std::int64_t utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0, but days from 1.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm takes the fields as UTC, where mktime would apply the time zone of the machine
    // running the test.
    return static_cast<std::int64_t>(::timegm(&fields));
}

TEST(MeasurementNameInstant, IsTheLocalTimeLessItsOffset) {
    const auto instant = measurementNameInstant("2024-05-17T09-03-27-041275613+0200_12345.lsf");
    ASSERT_TRUE(instant);
    // 09:03:27 at +0200 is two hours less in UTC, 07:03:27.
    EXPECT_EQ(instant->seconds, utc(2024, 5, 17, 7, 3, 27));
    // Written without the leading zero of the name's fraction, which would make the C++ literal
    // octal.
    EXPECT_EQ(instant->nanoseconds, 41275613u);
    // The same moment west of UTC, across a change of date.
    EXPECT_EQ(measurementNameInstant("2024-05-16T23-33-27-041275613-0730_1.lsf"), instant);
    // The serials 12345, 1 and 99 differ while the moments are equal, so the serial must not enter
    // the instant.
    EXPECT_EQ(measurementNameInstant("2024-05-17T07-03-27-041275613+0000_99.lsf"), instant);
}

TEST(MeasurementNameInstant, OrdersNamesOfTwoOffsetsAsTheMomentsTheyName) {
    // Written an hour apart in local time, but the second was measured half an hour earlier:
    // a clock moved from UTC+2 to UTC+0.
    const auto first = measurementNameInstant("2024-10-27T02-50-00-000000000+0200_1.lsf");
    const auto second = measurementNameInstant("2024-10-27T00-20-00-000000000+0000_1.lsf");
    ASSERT_TRUE(first && second);
    // 02:50 at +0200 is 00:50 UTC, which is 30 minutes after 00:20 UTC.
    EXPECT_LT(*second, *first);
    EXPECT_GT(std::string("2024-10-27T02-50"), std::string("2024-10-27T00-20"));
    // Nanoseconds order moments of the same second.
    EXPECT_LT(*measurementNameInstant("2024-10-27T00-20-00-000000001+0000_1.lsf"),
              *measurementNameInstant("2024-10-27T00-20-00-000000002+0000_1.lsf"));
}

TEST(MeasurementNameInstant, HoldsEveryYearOfFourDigitsWithoutOverflow) {
    const auto earliest = measurementNameInstant("0000-01-01T00-00-00-000000000+0000_1.lsf");
    const auto latest = measurementNameInstant("9999-12-31T23-59-59-999999999-2359_1.lsf");
    ASSERT_TRUE(earliest && latest);
    // Year 0 lies 719528 days before 1970, and 719528 * 86400 = 62167219200, far beyond 32 bits.
    EXPECT_EQ(earliest->seconds, -62167219200);
    // A west offset is added, which carries the last second of 9999 another 86340 seconds, into
    // the year 10000.
    EXPECT_EQ(latest->seconds, 253402300799 + 23 * 3600 + 59 * 60);
    EXPECT_LT(*earliest, *latest);
}

// The tool reads names of shorter times too, which the logger never writes and so never takes
// for its own.
TEST(ParseMeasurementFileName, GivesTheTimeAndSerialAlsoOfShorterFractions) {
    const auto full = parseMeasurementFileName("2024-05-17T09-03-27-041275613+0200_12345.lsf");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->serial, "12345");
    EXPECT_EQ(full->time.fractionDigits, 9);
    EXPECT_EQ(full->time.offsetMinutes, 120);
    EXPECT_EQ(full->time.instant,
              measurementNameInstant("2024-05-17T09-03-27-041275613+0200_1.lsf"));

    // In the third name the dash before 0130 is the sign of a west offset and not the start of a
    // fraction, so it counts no fraction digits.
    const struct {
        const char* name;
        int fractionDigits;
    } shorter[] = {{"2024-05-17T09-03-27-5+0200_7.lsf", 1},
                   {"2024-05-17T09-03-27+0200_7.lsf", 0},
                   {"2024-05-17T09-03-27-0130_7.lsf", 0}};
    for (const auto& c : shorter) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseMeasurementFileName(c.name);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->serial, "7");
        EXPECT_EQ(parsed->time.fractionDigits, c.fractionDigits);
        // The same name the parser has just accepted must fail the strict check, which wants all
        // nine digits.
        EXPECT_FALSE(isMeasurementFileName(c.name));
    }
    // The looser parser still insists on a serial, on nothing after the extension and on dashes
    // instead of colons.
    EXPECT_EQ(parseMeasurementFileName("2024-05-17T09-03-27-5+0200_.lsf"), std::nullopt);
    EXPECT_EQ(parseMeasurementFileName("2024-05-17T09-03-27-5+0200_7.lsf.part"), std::nullopt);
    EXPECT_EQ(parseMeasurementFileName("2024-05-17T09:03:27.5+0200_7.lsf"), std::nullopt);
}

// The title becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct NameCase {
    const char* title;
    const char* name;
    bool measurement;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.title;
}

class MeasurementNames : public testing::TestWithParam<NameCase> {};

TEST_P(MeasurementNames, AreTheLoggersNamesAndNoOthers) {
    const NameCase& c = GetParam();
    EXPECT_EQ(isMeasurementFileName(c.name), c.measurement) << c.name;
    EXPECT_EQ(measurementNameInstant(c.name).has_value(), c.measurement) << c.name;
}

// Refused names differ from a good one mostly in a single place, so a failure points at one rule.
// The neighbours of a limit come in pairs: second 60 passes as a leap second and 61 does not, and
// 29 February exists in 2024 but not in 2023.
INSTANTIATE_TEST_SUITE_P(
    Names, MeasurementNames,
    testing::Values(
        NameCase{"East", "2024-05-17T09-03-27-041275613+0200_12345.lsf", true},
        NameCase{"West", "2024-05-17T09-03-27-041275613-0800_0.lsf", true},
        NameCase{"LongSerial", "2024-05-17T09-03-27-041275613+0000_4294967295.lsf", true},
        NameCase{"LeapDay", "2024-02-29T00-00-00-000000000+0000_1.lsf", true},
        NameCase{"LeapSecond", "2016-12-31T23-59-60-000000000+0000_1.lsf", true},
        NameCase{"NoSerial", "2024-05-17T09-03-27-041275613+0200_.lsf", false},
        NameCase{"SerialNotANumber", "2024-05-17T09-03-27-041275613+0200_1x.lsf", false},
        NameCase{"NoOffset", "2024-05-17T09-03-27-041275613_1.lsf", false},
        NameCase{"EightDigitsOfFraction", "2024-05-17T09-03-27-04127561+0200_1.lsf", false},
        NameCase{"TheTimeTextItself", "2024-05-17T09:03:27.041275613+0200_1.lsf", false},
        NameCase{"AnotherExtension", "2024-05-17T09-03-27-041275613+0200_1.lsf.part", false},
        NameCase{"HiddenCopy", ".2024-05-17T09-03-27-041275613+0200_1.lsf.part", false},
        NameCase{"MonthThirteen", "2024-13-17T09-03-27-041275613+0200_1.lsf", false},
        NameCase{"NoLeapDay", "2023-02-29T09-03-27-041275613+0200_1.lsf", false},
        NameCase{"DayZero", "2024-05-00T09-03-27-041275613+0200_1.lsf", false},
        NameCase{"Hour24", "2024-05-17T24-03-27-041275613+0200_1.lsf", false},
        NameCase{"Minute60", "2024-05-17T09-60-27-041275613+0200_1.lsf", false},
        NameCase{"Second61", "2024-05-17T09-03-61-041275613+0200_1.lsf", false},
        NameCase{"OffsetMinutes60", "2024-05-17T09-03-27-041275613+0260_1.lsf", false},
        NameCase{"Foreign", "notes.txt", false}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
