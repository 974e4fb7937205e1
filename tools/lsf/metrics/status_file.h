#pragma once

#include <optional>
#include <string>

namespace quellrec::tools::lsf {

// The logger's latest status record, as its status file holds it
// ({"LMID":"1050076","STATUS":"INFO","TEXT":"Measuring"}).
struct StatusRecord {
    // 0 for "INFO", 1 for "WARNING", 2 for "ERROR".
    int level = 0;
    std::string lmid;
    std::string text;
};

struct StatusFile {
    // False when the file is missing or cannot be read (or is not a regular
    // file).
    bool readable = false;
    // None when the file holds no record: empty, as the logger leaves it at
    // its start, or caught while the logger rewrites it, or anything else
    // than a record of the logger's form.
    std::optional<StatusRecord> record;
};

// Never fails: what cannot be read is said in the result.
StatusFile readStatusFile(const std::string& path);

} // namespace quellrec::tools::lsf
