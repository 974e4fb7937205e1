#pragma once

#include <memory>

#include <libudev.h>

// Owning handles for libudev objects, released with the library's own unref functions.
struct UdevContextUnref {
    void operator()(udev* context) const noexcept { udev_unref(context); }
};
struct UdevDeviceUnref {
    void operator()(udev_device* device) const noexcept { udev_device_unref(device); }
};
struct UdevEnumerateUnref {
    void operator()(udev_enumerate* enumeration) const noexcept {
        udev_enumerate_unref(enumeration);
    }
};

using UdevContext = std::unique_ptr<udev, UdevContextUnref>;
using UdevDevice = std::unique_ptr<udev_device, UdevDeviceUnref>;
using UdevEnumerate = std::unique_ptr<udev_enumerate, UdevEnumerateUnref>;

// A second owner of the same libudev object: takes a new library reference.
inline UdevContext shareHandle(const UdevContext& handle) {
    return UdevContext(handle ? udev_ref(handle.get()) : nullptr);
}
inline UdevDevice shareHandle(const UdevDevice& handle) {
    return UdevDevice(handle ? udev_device_ref(handle.get()) : nullptr);
}
