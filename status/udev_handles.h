#pragma once

#include "handle/owned_handle.h"

// Declared without libudev's header so that users of the LEDs need not include it.
struct udev;
struct udev_device;
struct udev_enumerate;

namespace quellrec::status {

// Owners of libudev objects, released with the library's own unref functions; contexts and
// devices are reference counted, so their owners can be copied.
struct UdevContextTraits {
    using Handle = udev*;
    static constexpr Handle empty = nullptr;
    static void close(Handle context) noexcept;
    static Handle addReference(Handle context) noexcept;
};

struct UdevDeviceTraits {
    using Handle = udev_device*;
    static constexpr Handle empty = nullptr;
    static void close(Handle device) noexcept;
    static Handle addReference(Handle device) noexcept;
};

struct UdevEnumerateTraits {
    using Handle = udev_enumerate*;
    static constexpr Handle empty = nullptr;
    static void close(Handle enumeration) noexcept;
};

using UdevContext = handle::OwnedHandle<UdevContextTraits>;
using UdevDevice = handle::OwnedHandle<UdevDeviceTraits>;
using UdevEnumerate = handle::OwnedHandle<UdevEnumerateTraits>;

} // namespace quellrec::status
