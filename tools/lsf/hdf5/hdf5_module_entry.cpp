/*
 * Runs exportHdf5 behind a C entry point and turns its exceptions into `false` and a text, since
 * one escaping a noexcept function would end the process.
 */
#include "tools/lsf/hdf5/hdf5_export.h"
#include "tools/lsf/hdf5/hdf5_module.h"

#include <exception>

extern "C" __attribute__((visibility("default"))) bool
quellrec_lsf_export_hdf5(const QuellrecLsfHdf5Export& call) noexcept {
    try {
        quellrec::tools::lsf::exportHdf5(call.files, call.output, call.out, call.err,
                                         call.errIsTerminal);
        return true;
    } catch (const std::exception& e) {
        call.failure = e.what();
    } catch (...) {
        call.failure = "unexpected failure";
    }
    return false;
}
