#pragma once

#include <ostream>

namespace quellrec::tools::lsf {

// The whole `lsf` tool: parses the command line, runs the command, and
// reports any fault as one line on `err`. Returns the exit status (0, or 1
// after a fault); never throws. `errIsTerminal`: `err` shows on a terminal,
// where commands over many files keep a progress line.
int runLsfTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               bool errIsTerminal = false);

} // namespace quellrec::tools::lsf
