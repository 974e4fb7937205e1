/*
 * Reads the logger's status file into a result that tells apart an unreadable file, a readable one
 * without a usable record, and a record. readStatusFile loads the bytes and recordOf interprets
 * them, answering with no record instead of an error when the content does not fit.
 */
#include "tools/lsf/metrics/status_file.h"

#include "tools/lsf/files/file_io.h"
#include "tools/lsf/json/field_value.h"
#include "tools/lsf/tool_error.h"

#include <array>
#include <string_view>
#include <vector>

namespace quellrec::tools::lsf {

namespace {

// The position is the level that goes into the record, so the order must not change.
constexpr std::array<std::string_view, 3> levelNames{"INFO", "WARNING", "ERROR"};

std::optional<StatusRecord> recordOf(const std::vector<std::uint8_t>& bytes) {
    // With exceptions switched off, malformed or empty input yields a discarded value, which is no
    // object and so gives no record.
    const Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    // The pointer refers into json, so it must not outlive it; the record returned below holds
    // copies.
    const auto text = [&](const char* key) -> const std::string* {
        const auto found = json.find(key);
        return found != json.end() && found->is_string() ? found->get_ptr<const std::string*>()
                                                         : nullptr;
    };
    const std::string* status = text("STATUS");
    const std::string* lmid = text("LMID");
    const std::string* message = text("TEXT");
    if (status == nullptr || lmid == nullptr || message == nullptr) {
        return std::nullopt;
    }
    // The match is exact: "WARNING" gives 1, while "warning" or an unknown word gives no record.
    for (std::size_t level = 0; level < levelNames.size(); ++level) {
        if (*status == levelNames[level]) {
            return StatusRecord{static_cast<int>(level), *lmid, *message};
        }
    }
    return std::nullopt;
}

} // namespace

StatusFile readStatusFile(const std::string& path) {
    StatusFile file;
    std::vector<std::uint8_t> bytes;
    try {
        readFileInto(path, bytes);
    } catch (const ToolError&) {
        return file;
    }
    file.readable = true;
    file.record = recordOf(bytes);
    return file;
}

} // namespace quellrec::tools::lsf
