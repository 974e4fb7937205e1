#include "status/status_log.h"

#include "status/service_notifier.h"
#include "status/status_history.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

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
// UTF-8) leaves the previous record in place instead of an emptied file. Returns why the
// record was not saved, empty when it was.
std::string save(const std::string& path, const nlohmann::json& record) {
    try {
        const std::string text =
            record.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        errno = 0;
        std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
        if (out.is_open()) {
            out << text;
            out.close();
        }
        if (!out) {
            return errno != 0 ? std::generic_category().message(errno) : "the write failed";
        }
        return {};
    } catch (const std::exception& error) {
        // The status file is best effort: a failed record must not end the run.
        return error.what();
    }
}

// One write for the whole line, so that lines of other writers cannot come between its parts.
void writeToJournal(const std::string& line) {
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
    writeRecord(level, id, text, nullptr, {});
}

void StatusLog::write(StatusLevel level, std::int32_t id, const std::string& text,
                      const std::vector<std::string>& values) {
    writeRecord(level, id, text, &values, {});
}

void StatusLog::write(StatusLevel level, std::int32_t id, const std::string& text,
                      const std::vector<std::string>& values, const std::string& explanation) {
    writeRecord(level, id, text, &values, explanation);
}

void StatusLog::writeRecord(StatusLevel level, std::int32_t id, const std::string& text,
                            const std::vector<std::string>* values,
                            const std::string& explanation) const {
    std::string whyUnsaved;
    std::string_view unsaved;
    try {
        nlohmann::json record = makeRecord(level, id, text);
        if (values) {
            nlohmann::json list = nlohmann::json::array();
            // Readers expect an empty array in front of the values, even when there are none.
            list.push_back(nlohmann::json::array());
            for (std::size_t index = 0; index < values->size(); ++index) {
                list.push_back({{"INDEX", std::to_string(index)}, {"VALUE", (*values)[index]}});
            }
            record["VALUES"] = std::move(list);
        }
        whyUnsaved = save(path_, record);
        unsaved = whyUnsaved;
    } catch (const std::exception&) {
        // Building the record can run out of memory; that must not end the run either.
        unsaved = "the record could not be built";
    }
    tell(level, id, text, values, explanation, unsaved);
}

void StatusLog::tell(StatusLevel level, std::int32_t id, const std::string& text,
                     const std::vector<std::string>* values, const std::string& explanation,
                     std::string_view unsaved) const {
    try {
        if (journal_) {
            writeToJournal(historyLine(level, id, text, values, explanation, true));
            if (!unsaved.empty()) {
                writeToJournal(unsavedRecordLine(path_, std::string(unsaved)));
            }
        }
        if (notifier_) {
            notifier_->status(text);
        }
    } catch (const std::exception&) {
        // Best effort like the file: running out of memory here must not end the run.
    }
}

} // namespace quellrec::status
