/*
 * Expands file and directory arguments into a list of measurement files, oldest first, and parses
 * the logger's time texts and file names. Each path goes through one duplicate check and gets a
 * sort key, taken from its name or else from its last change; the sorted keys then give up their
 * paths. Time texts and file names share inNanoseconds(), so both have the same limits on the
 * instants they accept.
 */
#include "tools/lsf/files/measurement_files.h"

#include "lsf/measurement_name.h"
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
    // Only the instant is passed on: the file name is a temporary string, and a view such as the
    // serial must not be kept past this statement.
    const auto name = parseMeasurementName(path.filename().string());
    return name ? std::optional(name->at.utcNanoseconds) : std::nullopt;
}

struct Found {
    // Files with a time in their names before the others, which have only their last change.
    bool byChange = false;
    std::int64_t time = 0;
    std::string path;

    // Compares byChange first, and false sorts before true, so a named file of 2024 precedes an
    // unnamed one changed in 2020. The path as last key settles equal times.
    bool operator<(const Found& other) const {
        return std::tie(byChange, time, path) < std::tie(other.byChange, other.time, other.path);
    }
};

Found found(const fs::path& path) {
    if (const auto time = nameTime(path)) {
        return {false, *time, path.string()};
    }
    // The overload with an error code does not throw for a file system error; such a file gets
    // time 0 and sorts as if changed in 1970.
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
    // The resolved path serves only for the comparison. The list keeps the path as given, so of
    // "a.lsf" and "./a.lsf" the first spelling stays. If resolving fails, the given path is
    // compared instead.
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
        // Follows symbolic links, so a link to a file or directory counts as its target.
        const fs::file_status status = fs::status(argument, error);
        if (!fs::exists(status)) {
            throw ToolError(fmt::format("{}: no such file or directory", argument));
        }
        // A file named directly is taken whatever its extension; the ".lsf" test applies to
        // directory entries only.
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
            // The extension is compared exactly, so "A.LSF" is left out. An entry whose type
            // cannot be read counts as no regular file and is skipped.
            if (entry.path().extension() == ".lsf" && entry.is_regular_file(ignored)) {
                add(entry.path());
                // Counted even when add() drops the file as a duplicate, so a directory whose
                // files were all named before is not reported as empty.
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

// A parsed time as nanoseconds since 1970; none where a signed 64-bit count does not hold it.
std::optional<MeasurementTime> inNanoseconds(const quellrec::lsf::ParsedTime& parsed) {
    // The years 0 to 9999 in nanoseconds take 69 bits, so the instant is made wider and then
    // checked.
    const TimeSpan utc =
        TimeSpan{parsed.instant.seconds} * 1'000'000'000 + parsed.instant.nanoseconds;
    // Both limits are included: 9223372036 s and 854775807 ns make exactly the largest count, and
    // one nanosecond more gives none.
    if (utc < std::numeric_limits<std::int64_t>::min() ||
        utc > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return MeasurementTime{static_cast<std::int64_t>(utc), parsed.offsetMinutes};
}

// Shape is a text that does not parse, Range one that parses to an instant outside 64 bits. They
// are kept apart for measurementTimeFault(); parseMeasurementTime() returns empty for both.
enum class TimeFault { None, Shape, Range };

// Writes `time` only when it returns None; after a fault the caller's value is unchanged.
TimeFault readMeasurementTime(std::string_view text, MeasurementTime& time) {
    const auto parsed =
        quellrec::lsf::parseMeasurementTime(text, quellrec::lsf::TimeSpelling::text);
    if (!parsed) {
        return TimeFault::Shape;
    }
    const auto inRange = inNanoseconds(*parsed);
    if (!inRange) {
        return TimeFault::Range;
    }
    time = *inRange;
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

// The serial in the result is a view, so the text behind `name` should outlive it.
std::optional<MeasurementName> parseMeasurementName(std::string_view name) {
    const auto parsed = quellrec::lsf::parseMeasurementFileName(name);
    if (!parsed) {
        return std::nullopt;
    }
    const auto at = inNanoseconds(parsed->time);
    return at ? std::optional(MeasurementName{*at, parsed->serial}) : std::nullopt;
}

} // namespace quellrec::tools::lsf
