#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellrec::tools::lsf {

// The measurement files that FILE|DIRECTORY arguments name: a file as given,
// a directory by every regular "*.lsf" file in it (not below it), each file
// once, oldest first. The order is that of the measurement time in the
// logger's file names (TIME_SERIAL.lsf, compared as instants, so that a
// change of UTC offset keeps the order), else of the file's last change;
// equal times by path. ToolError for an argument that does not exist, that
// is neither a file nor a directory, or a directory without "*.lsf" files.
std::vector<std::string> collectMeasurementFiles(const std::vector<std::string>& arguments);

// A measurement time text as the logger writes it,
// "2024-05-17T09:03:27.041275613+0200" (local time, 0 to 9 fraction digits,
// the offset from UTC).
struct MeasurementTime {
    // Nanoseconds since 1970-01-01T00:00:00 UTC: what orders measurements,
    // also across a change of the UTC offset.
    std::int64_t utcNanoseconds = 0;
    // The offset from UTC of the local time, in minutes.
    int offsetMinutes = 0;
};

// Empty for any text of another shape or an impossible date or time, and
// for an instant that a signed 64-bit count of nanoseconds since 1970 does
// not hold (before 1677-09-21T00:12:43.145224192Z or after
// 2262-04-11T23:47:16.854775807Z).
std::optional<MeasurementTime> parseMeasurementTime(std::string_view text);
// Why a text is no measurement time, to follow it in a message ("is not a
// time as the logger writes it"); empty when it is one.
std::string measurementTimeFault(std::string_view text);

// Nanoseconds from one measurement time to another: two of them lie up to
// 2^64 ns (584 years) apart, beyond what a signed 64-bit count holds.
using TimeSpan = __int128;
inline TimeSpan nanosecondsBetween(const MeasurementTime& from, const MeasurementTime& to) {
    return TimeSpan{to.utcNanoseconds} - from.utcNanoseconds;
}

// A file name as the logger names its measurements, TIME_SERIAL.lsf, such as
// "2024-05-17T09-03-27-041275613+0200_10001.lsf": the measurement time text
// with ":" and "." made "-", and the serial number in decimal.
struct MeasurementName {
    MeasurementTime at;
    std::string_view serial;
};

// Empty for any other name (a path's last component only).
std::optional<MeasurementName> parseMeasurementName(std::string_view name);

// Oldest first: by measurement time, files of the same time by path. Keeps
// the order of files that compare equal.
template <class T, class TimeOf, class PathOf>
void sortOldestFirst(std::vector<T>& items, TimeOf timeOf, PathOf pathOf) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        const std::int64_t ta = timeOf(a);
        const std::int64_t tb = timeOf(b);
        return ta != tb ? ta < tb : pathOf(a) < pathOf(b);
    });
}

} // namespace quellrec::tools::lsf
