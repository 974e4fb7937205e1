#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellrec::status {

// Levels of a status record; any other value is written as "ERROR".
enum class StatusLevel : int { Info = 0, Warning = 1, Error = 2 };

// "INFO", "WARNING" or "ERROR".
const char* levelText(StatusLevel level);

class ServiceNotifier;

// The status file: always holds the latest record only, as one compact JSON object.
// Every write opens, truncates, writes and closes the file; nothing stays open.
// When standard error is the journal, each record also goes there as one line of the run's
// history, with its priority and its explanation, and a record that could not be saved adds
// a warning line; elsewhere standard error gets none of this. Each record's text goes to the
// service manager through `notifier`, when there is one.
class StatusLog {
public:
    // Empties a file left at `path` by an earlier run; creates nothing when the path is free.
    // Throws std::filesystem::filesystem_error when the path's status cannot be determined.
    // `notifier`, when not null, must outlive the log.
    explicit StatusLog(const std::string& path, const ServiceNotifier* notifier = nullptr);

    // Never report a failure: a record that cannot be saved is dropped.
    void write(StatusLevel level, std::int32_t id, const std::string& text);
    void write(StatusLevel level, std::int32_t id, const std::string& text,
               const std::vector<std::string>& values);
    // `explanation`: what the text leaves out (which channel, setting or call, the values);
    // it goes into the journal's line only, never into the file.
    void write(StatusLevel level, std::int32_t id, const std::string& text,
               const std::vector<std::string>& values, const std::string& explanation);

private:
    // Builds and saves the record (with "VALUES" when `values` is not null), then tells it.
    void writeRecord(StatusLevel level, std::int32_t id, const std::string& text,
                     const std::vector<std::string>* values, const std::string& explanation) const;
    // The journal's lines and the service manager's status text; `unsaved` is why the record
    // did not reach the file, empty when it did.
    void tell(StatusLevel level, std::int32_t id, const std::string& text,
              const std::vector<std::string>* values, const std::string& explanation,
              std::string_view unsaved) const;

    // Kept as a copy rather than a reference to the caller's text, so a temporary path
    // cannot leave the log pointing at freed memory.
    std::string path_;
    const ServiceNotifier* notifier_;
    // Decided once: where standard error goes does not change during a run.
    bool journal_;
};

} // namespace quellrec::status
