#include "tools/lsf/files/measurement_files.h"

#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

namespace quellrec::tools::lsf {

namespace fs = std::filesystem;

namespace {

// The instant of a logger's file name; none for any other name.
std::optional<std::int64_t> nameTime(const fs::path& path) {
    const auto name = parseMeasurementName(path.filename().string());
    return name ? std::optional(name->at.utcNanoseconds) : std::nullopt;
}

struct Found {
    // Files with a time in their names before the others, which have only their last change.
    bool byChange = false;
    std::int64_t time = 0;
    std::string path;

    bool operator<(const Found& other) const {
        return std::tie(byChange, time, path) < std::tie(other.byChange, other.time, other.path);
    }
};

Found found(const fs::path& path) {
    if (const auto time = nameTime(path)) {
        return {false, *time, path.string()};
    }
    std::error_code error;
    const auto changed = fs::last_write_time(path, error);
    // A file that cannot be asked is kept, so that reading it reports why.
    const std::int64_t time = error
                                  ? 0
                                  : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::file_clock::to_sys(changed).time_since_epoch())
                                        .count();
    return {true, time, path.string()};
}

} // namespace

std::vector<std::string> collectMeasurementFiles(const std::vector<std::string>& arguments) {
    std::vector<Found> files;
    // By the resolved path, so that a file named twice, or in a directory given too, counts once.
    std::set<fs::path> seenPaths;
    const auto add = [&](const fs::path& path) {
        std::error_code error;
        const fs::path canonical = fs::weakly_canonical(fs::absolute(path, error), error);
        if (!seenPaths.insert(error ? path : canonical).second) {
            return;
        }
        files.push_back(found(path));
    };
    for (const std::string& argument : arguments) {
        std::error_code error;
        const fs::file_status status = fs::status(argument, error);
        if (!fs::exists(status)) {
            throw ToolError(fmt::format("{}: no such file or directory", argument));
        }
        if (fs::is_regular_file(status)) {
            add(argument);
            continue;
        }
        if (!fs::is_directory(status)) {
            throw ToolError(fmt::format("{}: neither a file nor a directory", argument));
        }
        std::size_t inDirectory = 0;
        fs::directory_iterator entries(argument, error);
        if (error) {
            throw ToolError(
                fmt::format("{}: cannot read the directory: {}", argument, error.message()));
        }
        for (const fs::directory_entry& entry : entries) {
            std::error_code ignored;
            if (entry.path().extension() == ".lsf" && entry.is_regular_file(ignored)) {
                add(entry.path());
                ++inDirectory;
            }
        }
        if (inDirectory == 0) {
            throw ToolError(fmt::format("{}: the directory holds no .lsf files", argument));
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (Found& file : files) {
        paths.push_back(std::move(file.path));
    }
    return paths;
}

namespace {

// Reads fixed-width decimal fields from the front of a text.
class Fields {
public:
    explicit Fields(std::string_view text) : text_(text) {}

    bool number(std::size_t digits, int low, int high, int& value) {
        if (text_.size() < digits) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            if (text_[i] < '0' || text_[i] > '9') {
                return false;
            }
            value = value * 10 + (text_[i] - '0');
        }
        text_.remove_prefix(digits);
        return value >= low && value <= high;
    }
    bool literal(char c) {
        if (text_.empty() || text_.front() != c) {
            return false;
        }
        text_.remove_prefix(1);
        return true;
    }
    std::string_view rest() const { return text_; }
    void skip(std::size_t n) { text_.remove_prefix(n); }

private:
    std::string_view text_;
};

} // namespace

namespace {

enum class TimeFault { None, Shape, Range };

TimeFault readMeasurementTime(std::string_view text, MeasurementTime& time) {
    Fields f(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!f.number(4, 0, 9999, year) || !f.literal('-') || !f.number(2, 1, 12, month) ||
        !f.literal('-') || !f.number(2, 1, 31, day) || !f.literal('T') ||
        !f.number(2, 0, 23, hour) || !f.literal(':') || !f.number(2, 0, 59, minute) ||
        !f.literal(':') || !f.number(2, 0, 59, second)) {
        return TimeFault::Shape;
    }
    std::int64_t nanoseconds = 0;
    if (f.literal('.')) {
        std::size_t digits = 0;
        for (; digits < f.rest().size() && f.rest()[digits] >= '0' && f.rest()[digits] <= '9';
             ++digits) {
            if (digits < 9) {
                nanoseconds = nanoseconds * 10 + (f.rest()[digits] - '0');
            }
        }
        if (digits == 0 || digits > 9) {
            return TimeFault::Shape;
        }
        for (std::size_t i = digits; i < 9; ++i) {
            nanoseconds *= 10;
        }
        f.skip(digits);
    }
    const bool east = f.literal('+');
    int offsetHours = 0, offsetMinutes = 0;
    if ((!east && !f.literal('-')) || !f.number(2, 0, 23, offsetHours) ||
        !f.number(2, 0, 59, offsetMinutes) || !f.rest().empty()) {
        return TimeFault::Shape;
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(month),
                              std::chrono::day(day)};
    if (!date.ok()) {
        return TimeFault::Shape;
    }
    time.offsetMinutes = (east ? 1 : -1) * (offsetHours * 60 + offsetMinutes);
    // The years 0 to 9999 in nanoseconds take 69 bits, so the instant is
    // made wider and then checked.
    const std::int64_t localSeconds = sys_days(date).time_since_epoch().count() * 86400LL +
                                      hour * 3600LL + minute * 60LL + second;
    const TimeSpan utc =
        TimeSpan{localSeconds - time.offsetMinutes * 60LL} * 1'000'000'000 + nanoseconds;
    if (utc < std::numeric_limits<std::int64_t>::min() ||
        utc > std::numeric_limits<std::int64_t>::max()) {
        return TimeFault::Range;
    }
    time.utcNanoseconds = static_cast<std::int64_t>(utc);
    return TimeFault::None;
}

} // namespace

std::optional<MeasurementTime> parseMeasurementTime(std::string_view text) {
    MeasurementTime time;
    return readMeasurementTime(text, time) == TimeFault::None ? std::optional(time) : std::nullopt;
}

std::string measurementTimeFault(std::string_view text) {
    MeasurementTime time;
    switch (readMeasurementTime(text, time)) {
    case TimeFault::None:
        return {};
    case TimeFault::Shape:
        return "is not a time as the logger writes it";
    case TimeFault::Range:
        return "lies outside 1677-09-21 to 2262-04-11 (UTC), the times that a 64-bit count of "
               "nanoseconds holds";
    }
    return {};
}

std::optional<MeasurementName> parseMeasurementName(std::string_view name) {
    const std::size_t split = name.rfind('_');
    if (split == std::string_view::npos || split < 20 || !name.ends_with(".lsf")) {
        return std::nullopt;
    }
    const std::string_view serial = name.substr(split + 1, name.size() - split - 1 - 4);
    if (serial.empty() ||
        !std::all_of(serial.begin(), serial.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::string text(name.substr(0, split));
    if (text[13] != '-' || text[16] != '-') {
        return std::nullopt;
    }
    text[13] = text[16] = ':';
    // The fraction's point, when there is one, before the offset's sign.
    if (text.size() > 25 && text[19] == '-') {
        text[19] = '.';
    }
    const auto time = parseMeasurementTime(text);
    return time ? std::optional(MeasurementName{*time, serial}) : std::nullopt;
}

} // namespace quellrec::tools::lsf
