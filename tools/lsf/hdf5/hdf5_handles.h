#pragma once

#include "handle/owned_handle.h"

#include <hdf5.h>
#include <stdexcept>
#include <string_view>

namespace quellrec::tools::lsf {

// One owner type per kind of HDF5 identifier, each closed by its own function.
template <herr_t (*Close)(hid_t)>
struct Hdf5Traits {
    using Handle = hid_t;
    static constexpr Handle empty = H5I_INVALID_HID;
    static void close(Handle handle) noexcept { Close(handle); }
};

using Hdf5File = handle::OwnedHandle<Hdf5Traits<H5Fclose>>;
using Hdf5Group = handle::OwnedHandle<Hdf5Traits<H5Gclose>>;
using Hdf5Dataset = handle::OwnedHandle<Hdf5Traits<H5Dclose>>;
using Hdf5Dataspace = handle::OwnedHandle<Hdf5Traits<H5Sclose>>;
using Hdf5Datatype = handle::OwnedHandle<Hdf5Traits<H5Tclose>>;
using Hdf5PropertyList = handle::OwnedHandle<Hdf5Traits<H5Pclose>>;
using Hdf5Attribute = handle::OwnedHandle<Hdf5Traits<H5Aclose>>;

// A failed HDF5 call: "WHAT: REASON", the reason taken from the library's
// error stack.
class Hdf5Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every HDF5 call's result goes through these: a negative one is an
// Hdf5Error. They return what they were given.
hid_t checkedId(hid_t result, std::string_view what);
herr_t checkedStatus(herr_t result, std::string_view what);

// While it lives, the library keeps its errors on its stack for checkedId
// and checkedStatus instead of printing them on standard error.
class Hdf5ErrorScope {
public:
    Hdf5ErrorScope();
    Hdf5ErrorScope(const Hdf5ErrorScope&) = delete;
    Hdf5ErrorScope& operator=(const Hdf5ErrorScope&) = delete;
    ~Hdf5ErrorScope();

private:
    H5E_auto2_t printer_ = nullptr;
    void* printerData_ = nullptr;
};

} // namespace quellrec::tools::lsf
