#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// `lsf export --hdf5 OUT.h5 FILE|DIRECTORY...`: the measurement files, in
// the order given, into one HDF5 file (README.md describes its groups,
// datasets and attributes), written under a temporary name and renamed once
// it is complete and on the disk. Files that cannot be exported are
// reported on `err` and skipped; a progress line is kept on `err` for long
// runs when it is a terminal. Ends with a line on `out`, then ToolError
// when any file was skipped; ToolError without an output when none could be
// exported or the output cannot be written.
void exportHdf5(const std::vector<std::string>& files, const std::string& output, std::ostream& out,
                std::ostream& err, bool errIsTerminal);

} // namespace quellrec::tools::lsf
