#include "lsf/measurement_name.h"

#include <algorithm>
#include <chrono>

namespace quellrec::lsf {

namespace {

// "d" a digit, "#" the sign of the UTC offset; the serial number's digits follow the "_".
constexpr std::string_view timeForm = "dddd-dd-ddTdd-dd-dd-ddddddddd#dddd_";
constexpr std::string_view extension = ".lsf";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number of `count` digits at `at` (the form has checked they are digits).
int number(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::string measurementFileName(std::string_view time, std::string_view serial) {
    std::string name;
    measurementFileName(time, serial, name);
    return name;
}

void measurementFileName(std::string_view time, std::string_view serial, std::string& name) {
    name.assign(time);
    std::replace(name.begin(), name.end(), ':', '-');
    std::replace(name.begin(), name.end(), '.', '-');
    name += '_';
    name += serial;
    name += extension;
}

std::optional<MeasurementInstant> measurementNameInstant(std::string_view name) {
    if (name.size() <= timeForm.size() + extension.size() || !name.ends_with(extension)) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < timeForm.size(); ++i) {
        const char c = name[i];
        const bool fits = timeForm[i] == 'd'   ? isDigit(c)
                          : timeForm[i] == '#' ? c == '+' || c == '-'
                                               : c == timeForm[i];
        if (!fits) {
            return std::nullopt;
        }
    }
    const std::string_view serial =
        name.substr(timeForm.size(), name.size() - timeForm.size() - extension.size());
    if (!std::all_of(serial.begin(), serial.end(), isDigit)) {
        return std::nullopt;
    }

    using namespace std::chrono;
    const year_month_day date{year(number(name, 0, 4)),
                              month(static_cast<unsigned>(number(name, 5, 2))),
                              day(static_cast<unsigned>(number(name, 8, 2)))};
    const int hour = number(name, 11, 2);
    const int minute = number(name, 14, 2);
    // 60: a leap second, which a local time may show.
    const int second = number(name, 17, 2);
    const int offsetHours = number(name, 30, 2);
    const int offsetMinutes = number(name, 32, 2);
    if (!date.ok() || hour > 23 || minute > 59 || second > 60 || offsetHours > 23 ||
        offsetMinutes > 59) {
        return std::nullopt;
    }
    const std::int64_t offset =
        (name[29] == '+' ? 1 : -1) * (offsetHours * 3600 + offsetMinutes * 60);
    const std::int64_t local = std::int64_t{sys_days(date).time_since_epoch().count()} * 86400 +
                               hour * 3600 + minute * 60 + second;
    return MeasurementInstant{local - offset, static_cast<std::uint32_t>(number(name, 20, 9))};
}

} // namespace quellrec::lsf
