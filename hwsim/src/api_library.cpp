// The library, object and device-list functions of the C interface.
#include "library.h"

#include <lumvex/hw.h>

#include <cstring>

using hwsim::Args;
using hwsim::Library;
using hwsim::Session;

namespace {

// Object I/O codes the library knows.
constexpr std::uint32_t ioLibraryFlag = 65537; // handle 0: one byte in
constexpr std::uint32_t ioDeviceFlag = 262158; // a device: its flag byte out

} // namespace

extern "C" {

void lumvex_hw_init(void) {
    Library::instance().init();
}

void lumvex_hw_fini(void) {
    Library::instance().fini();
}

int32_t lumvex_hw_get_last_status(void) {
    return hwsim::lastStatus();
}

const char* lumvex_hw_get_last_status_str(void) {
    return hwsim::lastStatusText();
}

void lumvex_hw_object_close(lumvex_hw_handle handle) {
    Library::instance().call<void>(__func__, handle, Args::array(),
                                   [&](Session& s, int32_t&) { s.close(handle); });
}

bool lumvex_hw_object_io(lumvex_hw_handle handle, uint32_t code, const void* in, uint32_t in_size,
                         void* out, uint32_t* out_size) {
    return Library::instance().call<bool>(
        __func__, handle, Args::array({code, in_size}), [&](Session& s, int32_t&) {
            if (handle == 0) {
                if (code != ioLibraryFlag || in == nullptr || in_size != 1) {
                    throw hwsim::StatusError(hwsim::status::notSupported);
                }
                std::memcpy(&s.libraryIoFlag, in, 1);
                if (out_size != nullptr) {
                    *out_size = 0;
                }
                return true;
            }
            const hwsim::Device& device = s.device(handle);
            if (code != ioDeviceFlag || out == nullptr || out_size == nullptr || *out_size != 1) {
                throw hwsim::StatusError(hwsim::status::notSupported);
            }
            const std::uint8_t flag = device.ioFlag() ? 1 : 0;
            std::memcpy(out, &flag, 1);
            *out_size = 1;
            return true;
        });
}

void lumvex_hw_devicelist_update(void) {
    Library::instance().call<void>(__func__, std::nullopt, Args::array(),
                                   [&](Session& s, int32_t&) { s.updateDeviceList(); });
}

uint32_t lumvex_hw_devicelist_get_count(void) {
    return Library::instance().call<uint32_t>(
        __func__, std::nullopt, Args::array(),
        [&](Session& s, int32_t&) { return s.deviceCount(); });
}

lumvex_hw_handle lumvex_hw_devicelist_get_item_by_index(uint32_t index) {
    return Library::instance().call<lumvex_hw_handle>(
        __func__, std::nullopt, Args::array({index}),
        [&](Session& s, int32_t&) { return s.itemByIndex(index); });
}

bool lumvex_hw_devicelistitem_can_open(lumvex_hw_handle item, uint32_t device_type) {
    return Library::instance().call<bool>(
        __func__, item, Args::array({device_type}),
        [&](Session& s, int32_t&) { return s.canOpen(item, device_type); });
}

lumvex_hw_handle lumvex_hw_devicelistitem_open_oscilloscope(lumvex_hw_handle item) {
    return Library::instance().call<lumvex_hw_handle>(
        __func__, item, Args::array(),
        [&](Session& s, int32_t&) { return s.open(item, hwsim::DeviceType::Oscilloscope); });
}

lumvex_hw_handle lumvex_hw_devicelistitem_open_generator(lumvex_hw_handle item) {
    return Library::instance().call<lumvex_hw_handle>(
        __func__, item, Args::array(),
        [&](Session& s, int32_t&) { return s.open(item, hwsim::DeviceType::Generator); });
}

} // extern "C"
