#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quellrec::status {

// Levels of a status record; any other value is written as "ERROR".
enum class StatusLevel : int { Info = 0, Warning = 1, Error = 2 };

// The status file: always holds the latest record only, as one compact JSON object.
// Every write opens, truncates, writes and closes the file; nothing stays open.
class StatusLog {
public:
    // Empties a file left at `path` by an earlier run; creates nothing when the path is free.
    // Throws std::filesystem::filesystem_error when the path's status cannot be determined.
    explicit StatusLog(const std::string& path);

    // Never report a failure: a record that cannot be saved is dropped.
    void write(StatusLevel level, std::int32_t id, const std::string& text);
    void write(StatusLevel level, std::int32_t id, const std::string& text,
               const std::vector<std::string>& values);

private:
    // Kept as a copy rather than a reference to the caller's text, so a temporary path
    // cannot leave the log pointing at freed memory.
    std::string path_;
};

} // namespace quellrec::status
