#include "tools/lsf/files/loaded_file.h"

#include "lsf/riff_layout.h"
#include "tools/lsf/files/file_io.h"
#include "tools/lsf/tool_error.h"

#include <fmt/format.h>

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;

LoadedFile::LoadedFile(const std::string& path)
    : path_(path), bytes_(readFileBytes(path)), copy_(bytes_) {
    // The layout is checked first, so that a damaged tree gets its reason
    // rather than a loading step's.
    try {
        parseRiffLayout(bytes_);
    } catch (const std::exception& e) {
        throw ToolError(fmt::format("{}: not a readable LSF file: {}", path, e.what()));
    }
    try {
        lsf_.emplace(copy_.path(), 1);
    } catch (const std::exception& e) {
        throw ToolError(
            fmt::format("{}: the logger would not load this file: {}", path, loadFailureText(e)));
    }
}

} // namespace quellrec::tools::lsf
