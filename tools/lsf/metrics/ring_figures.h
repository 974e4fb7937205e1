#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quellrec::tools::lsf {

// What a monitoring system follows of a logger's ring, from the directory's
// names and their sizes alone: no file is opened.
struct RingFigures {
    // The regular files named as the logger names its measurements
    // (TIME_SERIAL.lsf), and their size.
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    // Their newest and oldest measurement time, from the names (nanoseconds
    // since 1970-01-01T00:00:00 UTC, the UTC offset applied); none without
    // files.
    std::optional<std::int64_t> newestNanoseconds;
    std::optional<std::int64_t> oldestNanoseconds;
    // The space available to an unprivileged process, as the ring counts it
    // (f_bavail × f_frsize).
    std::uint64_t availableBytes = 0;
};

// The figures of the ring in `directory` (its entries, not below it).
// ToolError naming the directory when it does not exist, is not one or
// cannot be read.
RingFigures ringFigures(const std::string& directory);

} // namespace quellrec::tools::lsf
