#pragma once

// The name of a stored measurement and the instant it stands for. The logger names every file
// it stores after the measurement's local time and the oscilloscope's serial number; its ring
// deletes the oldest instants first, and the tool lists files in the same order, so both read
// names here.

#include "lsf/measurement_time.h"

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

// A name of measurementFileName's form, read.
struct ParsedFileName {
    ParsedTime time;
    // The serial number's decimal digits, within the name that was read: that text must
    // outlive it.
    std::string_view serial;
};

// The time and serial number of a name of measurementFileName's form, TIME_SERIAL.lsf with the
// time in its file-name spelling, also where the time has fewer fraction digits than the
// logger writes (as a name made from a shorter time text has). None for any other name.
std::optional<ParsedFileName> parseMeasurementFileName(std::string_view name);

// The instant a name that measurementFileName makes stands for: its local date and time less
// its UTC offset, so names written under different offsets compare as the moments they were
// measured. None for a name of any other form (YYYY-MM-DDTHH-MM-SS-NNNNNNNNN, "+" or "-" and
// four digits of offset, "_", a decimal serial number, ".lsf") or whose date, time or offset
// cannot be.
std::optional<MeasurementInstant> measurementNameInstant(std::string_view name);

// True for the names measurementFileName makes, and only for them.
inline bool isMeasurementFileName(std::string_view name) {
    return measurementNameInstant(name).has_value();
}

} // namespace quellrec::lsf
