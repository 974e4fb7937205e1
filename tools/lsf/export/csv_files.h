#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// `lsf export -o DIRECTORY FILE|DIRECTORY...`: each measurement file as the
// CSV that `lsf export FILE` prints, in DIRECTORY (made when missing) under
// its name with ".csv" for ".lsf". Files that cannot be exported are
// reported on `err` and skipped; a progress line is kept on `err` for long
// runs when it is a terminal. Ends with a line on `out`, then ToolError
// when any file was skipped.
void exportCsvFiles(const std::vector<std::string>& files, const std::string& directory,
                    std::optional<std::uint32_t> channel, std::ostream& out, std::ostream& err,
                    bool errIsTerminal);

} // namespace quellrec::tools::lsf
