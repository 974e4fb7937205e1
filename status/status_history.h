#pragma once

#include "status/status_log.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quellrec::status {

// The history of a run on standard error: one line per status record, so that a service's
// journal keeps every record where the status file keeps only the latest.

// True when JOURNAL_STREAM's value ("DEVICE:INODE", in decimal) names the file open at `fd`,
// so that lines written there reach the journal, which reads priority prefixes. False for a
// null value, a malformed one or another file: then the stream was redirected elsewhere.
bool isJournalStream(int fd, const char* journalStream);

// One line, with its line feed: "LEVEL ID TEXT", then " VALUES" and the values as a JSON
// array when the record has a value list. Control characters in the text are written as C
// escapes, so a record is always one line. With `priorityPrefix` the line starts with the
// journal's priority (err, warning, info for the three levels).
std::string historyLine(StatusLevel level, std::int32_t id, const std::string& text,
                        const std::vector<std::string>* values, bool priorityPrefix);

} // namespace quellrec::status
