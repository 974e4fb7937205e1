#pragma once

#include "status/status_log.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quellrec::status {

// The history of a run in the journal: one line per status record on standard error when
// that is the journal, so that a service's journal keeps every record where the status file
// keeps only the latest. Elsewhere standard error carries none of it.

// True when JOURNAL_STREAM's value ("DEVICE:INODE", in decimal) names the file open at `fd`,
// so that lines written there reach the journal, which reads priority prefixes. False for a
// null value, a malformed one or another file: then the stream was redirected elsewhere.
bool isJournalStream(int fd, const char* journalStream);

// One line, with its line feed: "LEVEL ID TEXT", then " VALUES" and the values as a JSON
// array when the record has a value list, then " EXPLANATION" and `explanation` when it is
// not empty (what the record's text leaves out). Control characters in the texts are written
// as C escapes, so a record is always one line. With `priorityPrefix` the line starts with
// the journal's priority (err, warning, info for the three levels).
std::string historyLine(StatusLevel level, std::int32_t id, const std::string& text,
                        const std::vector<std::string>* values, const std::string& explanation,
                        bool priorityPrefix);

// The journal's warning that a record did not reach the status file at `path`, and why.
std::string unsavedRecordLine(const std::string& path, const std::string& reason);

} // namespace quellrec::status
