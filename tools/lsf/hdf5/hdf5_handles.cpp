/*
 * Turns negative HDF5 results into Hdf5Error with the library's own reason, read from the error
 * stack that Hdf5ErrorScope keeps from being printed.
 */
#include "tools/lsf/hdf5/hdf5_handles.h"

#include <fmt/format.h>
#include <string>

namespace quellrec::tools::lsf {

namespace {

// The innermost entry says most of the cause ("No space left on device").
herr_t innermost(unsigned depth, const H5E_error2_t* entry, void* data) {
    auto& reason = *static_cast<std::string*>(data);
    if (depth == 0 && entry->desc != nullptr) {
        reason = entry->desc;
    }
    return 0;
}

[[noreturn]] void fail(std::string_view what) {
    std::string reason;
    // Walking upward starts at the innermost entry, which therefore has depth 0.
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, innermost, &reason);
    // Cleared once read, so that this reason cannot end up in a later failure's text.
    H5Eclear2(H5E_DEFAULT);
    throw Hdf5Error(reason.empty() ? std::string(what) : fmt::format("{}: {}", what, reason));
}

} // namespace

hid_t checkedId(hid_t result, std::string_view what) {
    if (result < 0) {
        fail(what);
    }
    return result;
}

herr_t checkedStatus(herr_t result, std::string_view what) {
    if (result < 0) {
        fail(what);
    }
    return result;
}

Hdf5ErrorScope::Hdf5ErrorScope() {
    // The former printer is kept for the destructor to restore, so scopes can be nested.
    H5Eget_auto2(H5E_DEFAULT, &printer_, &printerData_);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

Hdf5ErrorScope::~Hdf5ErrorScope() {
    H5Eset_auto2(H5E_DEFAULT, printer_, printerData_);
}

} // namespace quellrec::tools::lsf
