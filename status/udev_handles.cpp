/*
 * Passes closing and copying of the libudev owners on to the library's reference counts: closing
 * drops one reference, copying adds one, and the object is freed with its last reference.
 */
#include "status/udev_handles.h"

#include <libudev.h>

namespace quellrec::status {

void UdevContextTraits::close(Handle context) noexcept {
    udev_unref(context);
}

UdevContextTraits::Handle UdevContextTraits::addReference(Handle context) noexcept {
    return udev_ref(context);
}

void UdevDeviceTraits::close(Handle device) noexcept {
    udev_device_unref(device);
}

UdevDeviceTraits::Handle UdevDeviceTraits::addReference(Handle device) noexcept {
    return udev_device_ref(device);
}

void UdevEnumerateTraits::close(Handle enumeration) noexcept {
    udev_enumerate_unref(enumeration);
}

} // namespace quellrec::status
