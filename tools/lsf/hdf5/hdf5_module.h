#pragma once

#include <ostream>
#include <string>
#include <vector>

// The HDF5 export is a module of its own that `lsf` loads only for `export --hdf5`: the HDF5
// library brings some thirty libraries (libcurl, TLS, Kerberos) whose loading would cost every
// other command, the metrics run every 30 seconds among them, more than its own work.

// What the module's one entry point takes: exportHdf5's arguments, and where its failure's
// text goes.
struct QuellrecLsfHdf5Export {
    const std::vector<std::string>& files;
    const std::string& output;
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal;
    std::string& failure;
};

// The entry point, looked up by this name: runs exportHdf5 and returns whether it succeeded,
// the failure's text in `call.failure` otherwise. No exception leaves it, since the module's
// code (an exception's own among it) is gone once it is unloaded.
extern "C" bool quellrec_lsf_export_hdf5(const QuellrecLsfHdf5Export& call) noexcept;
using QuellrecLsfExportHdf5Function = bool (*)(const QuellrecLsfHdf5Export&) noexcept;

namespace quellrec::tools::lsf {

// `lsf export --hdf5` through the module beside the program (its path relative to the
// program's own, fixed at build time, is the same in the build tree and installed). A module
// that cannot be loaded is a ToolError naming it and the loader's reason.
void exportHdf5ThroughModule(const std::vector<std::string>& files, const std::string& output,
                             std::ostream& out, std::ostream& err, bool errIsTerminal);

} // namespace quellrec::tools::lsf
