#include "lsf/measurement_time.h"

#include <chrono>
#include <cstddef>

namespace quellrec::lsf {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads fixed-width decimal fields and single characters from the front of a text.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // `digits` decimal digits, as a number of at most `highest`.
    bool number(std::size_t digits, int highest, int& value) {
        if (digitsAhead() < digits) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            value = value * 10 + (text_[i] - '0');
        }
        text_.remove_prefix(digits);
        return value <= highest;
    }
    bool literal(char c) {
        if (text_.empty() || text_.front() != c) {
            return false;
        }
        text_.remove_prefix(1);
        return true;
    }
    // How many digits stand from the character at `from` on.
    std::size_t digitsAhead(std::size_t from = 0) const {
        std::size_t end = from;
        while (end < text_.size() && isDigit(text_[end])) {
            ++end;
        }
        return end - from;
    }
    // The character at `index`, or '\0' past the end.
    char at(std::size_t index) const { return index < text_.size() ? text_[index] : '\0'; }
    bool done() const { return text_.empty(); }

private:
    std::string_view text_;
};

bool isSign(char c) {
    return c == '+' || c == '-';
}

} // namespace

std::optional<ParsedTime> parseMeasurementTime(std::string_view text, TimeSpelling spelling) {
    const bool inName = spelling == TimeSpelling::fileName;
    const char timeSeparator = inName ? '-' : ':';
    const char fractionPoint = inName ? '-' : '.';
    Cursor read(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!read.number(4, 9999, year) || !read.literal('-') || !read.number(2, 12, month) ||
        !read.literal('-') || !read.number(2, 31, day) || !read.literal('T') ||
        !read.number(2, 23, hour) || !read.literal(timeSeparator) || !read.number(2, 59, minute) ||
        !read.literal(timeSeparator) || !read.number(2, 60, second)) {
        return std::nullopt;
    }

    ParsedTime time;
    int fraction = 0;
    // In a name the fraction's "-" is told from a west offset's sign by what follows its
    // digits: a fraction is followed by the offset, the offset by nothing.
    const std::size_t fractionDigits = read.digitsAhead(1);
    if (read.at(0) == fractionPoint && (!inName || isSign(read.at(1 + fractionDigits)))) {
        read.literal(fractionPoint);
        if (fractionDigits == 0 || fractionDigits > 9 ||
            !read.number(fractionDigits, 999'999'999, fraction)) {
            return std::nullopt;
        }
        for (std::size_t i = fractionDigits; i < 9; ++i) {
            fraction *= 10;
        }
        time.fractionDigits = static_cast<int>(fractionDigits);
    }

    const bool east = read.literal('+');
    int offsetHours = 0, offsetMinutes = 0;
    if ((!east && !read.literal('-')) || !read.number(2, 23, offsetHours) ||
        !read.number(2, 59, offsetMinutes) || !read.done()) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    time.offsetMinutes = (east ? 1 : -1) * (offsetHours * 60 + offsetMinutes);
    const std::int64_t local = std::int64_t{sys_days(date).time_since_epoch().count()} * 86400 +
                               hour * 3600 + minute * 60 + second;
    time.instant = {local - std::int64_t{time.offsetMinutes} * 60,
                    static_cast<std::uint32_t>(fraction)};
    return time;
}

} // namespace quellrec::lsf
