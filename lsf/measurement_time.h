#pragma once

// The measurement time as the logger writes its text into a measurement and as a stored file's
// name spells it. The logger orders its ring by the times in the names, and the tool reads both
// the texts and the names, so both read them here.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quellrec::lsf {

// A moment in UTC: whole seconds since 1970-01-01T00:00:00 UTC and the nanoseconds after them.
// Kept apart, so every year a time can hold (0000 to 9999) fits without overflow.
struct MeasurementInstant {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    auto operator<=>(const MeasurementInstant&) const = default;
};

// The two spellings of a measurement time: the text the logger writes,
// 2024-05-17T09:03:27.041275613+0200, and the same in a file's name, with every ":" and "."
// made "-": 2024-05-17T09-03-27-041275613+0200.
enum class TimeSpelling { text, fileName };

// A measurement time as its spelling gives it.
struct ParsedTime {
    // Its local date and time less its UTC offset, so that times written under different
    // offsets (a change of daylight saving time or of time zone) compare as the moments they
    // name.
    MeasurementInstant instant;
    // The UTC offset of the local time, in minutes (east positive).
    int offsetMinutes = 0;
    // How many digits of the second's fraction it was written with, 0 to 9; the logger writes 9.
    int fractionDigits = 0;
};

// The time that `text` spells, with nothing after it: a four-digit year (0000 to 9999), month
// and day, "T", hours, minutes and seconds of two digits each (second 60: a leap second, which
// a local time may show), a fraction of 1 to 9 digits or none, then "+" or "-" and four digits
// of UTC offset (at most 23 hours and 59 minutes). None for any other text, and for a date,
// time or offset that cannot be.
std::optional<ParsedTime> parseMeasurementTime(std::string_view text, TimeSpelling spelling);

} // namespace quellrec::lsf
