#include "status/status_log.h"

#include "status/service_notifier.h"
#include "status/status_history.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace quellrec::status {

const char* levelText(StatusLevel level) {
    switch (level) {
    case StatusLevel::Info:
        return "INFO";
    case StatusLevel::Warning:
        return "WARNING";
    default:
        return "ERROR";
    }
}

namespace {

nlohmann::json makeRecord(StatusLevel level, std::int32_t id, const std::string& text) {
    nlohmann::json record = nlohmann::json::object();
    record["STATUS"] = levelText(level);
    record["LMID"] = std::to_string(id);
    record["TEXT"] = text;
    return record;
}

// Serialises before the file is opened, so a record that cannot be serialised (invalid
// UTF-8) leaves the previous record in place instead of an emptied file.
void save(const std::string& path, const nlohmann::json& record) {
    try {
        const std::string text =
            record.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
        out << text;
    } catch (const std::exception&) {
        // The status file is best effort: a failed record must not end the run.
    }
}

// One write for the whole line, so that lines of other writers cannot come between its parts.
void writeHistory(const std::string& line) {
    static_cast<void>(std::fwrite(line.data(), 1, line.size(), stderr));
    static_cast<void>(std::fflush(stderr));
}

} // namespace

StatusLog::StatusLog(const std::string& path, const ServiceNotifier* notifier)
    : path_(path), notifier_(notifier),
      journal_(isJournalStream(STDERR_FILENO, std::getenv("JOURNAL_STREAM"))) {
    if (std::filesystem::exists(std::filesystem::status(path_))) {
        std::ofstream truncate(path_, std::ios::out | std::ios::trunc);
    }
}

void StatusLog::write(StatusLevel level, std::int32_t id, const std::string& text) {
    save(path_, makeRecord(level, id, text));
    tell(level, id, text, nullptr);
}

void StatusLog::write(StatusLevel level, std::int32_t id, const std::string& text,
                      const std::vector<std::string>& values) {
    try {
        nlohmann::json record = makeRecord(level, id, text);
        nlohmann::json list = nlohmann::json::array();
        // Readers expect an empty array in front of the values, even when there are none.
        list.push_back(nlohmann::json::array());
        for (std::size_t index = 0; index < values.size(); ++index) {
            list.push_back({{"INDEX", std::to_string(index)}, {"VALUE", values[index]}});
        }
        record["VALUES"] = std::move(list);
        save(path_, record);
    } catch (const std::exception&) {
        // Building the record can run out of memory; that must not end the run either.
    }
    tell(level, id, text, &values);
}

void StatusLog::tell(StatusLevel level, std::int32_t id, const std::string& text,
                     const std::vector<std::string>* values) const {
    try {
        writeHistory(historyLine(level, id, text, values, journal_));
        if (notifier_) {
            notifier_->status(text);
        }
    } catch (const std::exception&) {
        // Best effort like the file: running out of memory here must not end the run.
    }
}

} // namespace quellrec::status
