#include "status/udev_handles.h"

#include <libudev.h>

void UdevContextUnref::operator()(udev* context) const noexcept {
    udev_unref(context);
}

void UdevDeviceUnref::operator()(udev_device* device) const noexcept {
    udev_device_unref(device);
}

void UdevEnumerateUnref::operator()(udev_enumerate* enumeration) const noexcept {
    udev_enumerate_unref(enumeration);
}

UdevContext shareHandle(const UdevContext& handle) {
    return UdevContext(handle ? udev_ref(handle.get()) : nullptr);
}

UdevDevice shareHandle(const UdevDevice& handle) {
    return UdevDevice(handle ? udev_device_ref(handle.get()) : nullptr);
}
