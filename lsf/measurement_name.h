#pragma once

// The name of a stored measurement and the instant it stands for. The logger names every file
// it stores after the measurement's local time and the oscilloscope's serial number; its ring
// deletes the oldest instants first, and the tool lists files in the same order, so both read
// names here.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellrec::lsf {

// The stored file's name: the measurement time text (ISO 8601 with nine digits of fraction and
// the UTC offset, 2024-05-17T09:03:27.041275613+0200) with every ":" and then every "." made
// "-", then "_", the serial number and ".lsf": 2024-05-17T09-03-27-041275613+0200_12345.lsf.
std::string measurementFileName(std::string_view time, std::string_view serial);
// The same into `name`, whose storage is used again.
void measurementFileName(std::string_view time, std::string_view serial, std::string& name);

// A moment in UTC: whole seconds since 1970-01-01T00:00:00 UTC and the nanoseconds after them.
// Kept apart, so every year a name can hold (0000 to 9999) fits without overflow.
struct MeasurementInstant {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    auto operator<=>(const MeasurementInstant&) const = default;
};

// The instant a name of measurementFileName's form stands for: its local date and time less
// its UTC offset, so names written under different offsets (a change of daylight saving time
// or of time zone) compare as the moments they were measured. None for a name of any other
// form (YYYY-MM-DDTHH-MM-SS-NNNNNNNNN, "+" or "-" and four digits of offset, "_", a decimal
// serial number, ".lsf") or whose date, time or offset cannot be.
std::optional<MeasurementInstant> measurementNameInstant(std::string_view name);

// True for the names measurementFileName makes, and only for them.
inline bool isMeasurementFileName(std::string_view name) {
    return measurementNameInstant(name).has_value();
}

} // namespace quellrec::lsf
