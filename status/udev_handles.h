#pragma once

#include <memory>

// Owning handles for libudev objects, released with the library's own unref functions.
// Declared without libudev's header so that users of the LEDs need not include it.
struct udev;
struct udev_device;
struct udev_enumerate;

struct UdevContextUnref {
    void operator()(udev* context) const noexcept;
};
struct UdevDeviceUnref {
    void operator()(udev_device* device) const noexcept;
};
struct UdevEnumerateUnref {
    void operator()(udev_enumerate* enumeration) const noexcept;
};

using UdevContext = std::unique_ptr<udev, UdevContextUnref>;
using UdevDevice = std::unique_ptr<udev_device, UdevDeviceUnref>;
using UdevEnumerate = std::unique_ptr<udev_enumerate, UdevEnumerateUnref>;

// A second owner of the same libudev object: takes a new library reference.
UdevContext shareHandle(const UdevContext& handle);
UdevDevice shareHandle(const UdevDevice& handle);
