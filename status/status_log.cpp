#include "status/status_log.h"

#include "handle/file_descriptor.h"
#include "status/service_notifier.h"
#include "status/status_history.h"

#include <fcntl.h>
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

// The status file opened for a new record, emptied. A path that names a file (through a link
// too: a link is one of its spellings) is written there; a missing file is made only at the
// path itself, never through a link that leads nowhere yet, so a link planted at the status
// file's name cannot make a logger run as root create a file where it points.
handle::FileDescriptor openStatusFile(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOENT) {
        do {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
    }
    return handle::FileDescriptor(fd);
}

// Serialises before the file is opened, so a record that cannot be serialised (invalid
// UTF-8) leaves the previous record in place instead of an emptied file. Returns why the
// record was not saved, empty when it was.
std::string save(const std::string& path, const nlohmann::json& record) {
    try {
        const std::string text =
            record.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        handle::FileDescriptor file = openStatusFile(path);
        if (!file) {
            return std::generic_category().message(errno);
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t put = ::write(file.get(), text.data() + done, text.size() - done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return put < 0 ? std::generic_category().message(errno) : "the write failed";
            }
            done += static_cast<std::size_t>(put);
        }
        // A failed close can be the first report of a lost write.
        if (file.close() != 0) {
            return std::generic_category().message(errno);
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
