/*
 * Builds the text lines of the status history and tells whether a descriptor leads to the journal.
 * Both line builders escape control characters in their texts, so that one record stays one line.
 * They only return strings; writing them is left to the caller.
 */
#include "status/status_history.h"

#include <sys/stat.h>

#include <systemd/sd-daemon.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

namespace quellrec::status {

// The string has the form device:inode: "8:12345" matches when fstat gives st_dev 8 and st_ino
// 12345 for fd. A null or malformed string, or text after the inode, gives false.
bool isJournalStream(int fd, const char* journalStream) {
    if (!journalStream) {
        return false;
    }
    const char* const end = journalStream + std::strlen(journalStream);
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    const auto [afterDevice, deviceError] = std::from_chars(journalStream, end, device);
    if (deviceError != std::errc() || afterDevice == end || *afterDevice != ':') {
        return false;
    }
    const auto [afterInode, inodeError] = std::from_chars(afterDevice + 1, end, inode);
    if (inodeError != std::errc() || afterInode != end) {
        return false;
    }
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

namespace {

const char* priority(StatusLevel level) {
    switch (level) {
    case StatusLevel::Info:
        return SD_INFO;
    case StatusLevel::Warning:
        return SD_WARNING;
    // Levels other than the two above count as errors.
    default:
        return SD_ERR;
    }
}

void appendEscaped(std::string& line, const std::string& text) {
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are kept and not taken for values below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            // Room for the backslash, x, two hex digits and the final null: byte 0x1b becomes
            // \x1b.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            line += escape;
        } else {
            line += c;
        }
    }
}

} // namespace

std::string historyLine(StatusLevel level, std::int32_t id, const std::string& text,
                        const std::vector<std::string>* values, const std::string& explanation,
                        bool priorityPrefix) {
    std::string line = priorityPrefix ? priority(level) : "";
    line += levelText(level);
    line += ' ';
    line += std::to_string(id);
    line += ' ';
    appendEscaped(line, text);
    // A null pointer leaves this part out, while an empty vector gives VALUES []. The JSON is
    // compact and escapes line breaks itself, so it needs no appendEscaped.
    if (values) {
        // Replaced, not refused: invalid UTF-8 in a value must not cost the line.
        line += " VALUES ";
        line +=
            nlohmann::json(*values).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (!explanation.empty()) {
        line += " EXPLANATION ";
        appendEscaped(line, explanation);
    }
    line += '\n';
    return line;
}

std::string unsavedRecordLine(const std::string& path, const std::string& reason) {
    // The priority prefix is unconditional here, unlike in historyLine.
    std::string line = SD_WARNING;
    line += "WARNING the status record could not be written to ";
    appendEscaped(line, path);
    line += ": ";
    appendEscaped(line, reason);
    line += '\n';
    return line;
}

} // namespace quellrec::status
