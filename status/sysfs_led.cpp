#include "status/sysfs_led.h"

#include <libudev.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "status/led_levels.h"

namespace quellrec::status {

SysfsLED::SysfsLED(const std::string& syspath) {
    context_.reset(udev_new());
    if (!context_) {
        throw std::runtime_error("udev_new failed");
    }
    device_.reset(udev_device_new_from_syspath(context_.get(), syspath.c_str()));
    if (!device_) {
        throw std::runtime_error("udev_device_new_from_syspath failed");
    }
    if (const char* text = udev_device_get_sysattr_value(device_.get(), "max_brightness")) {
        maxBrightness_ = std::stoi(text);
    }
}

SysfsLED& SysfsLED::operator=(const SysfsLED& other) {
    // Device before context, as in destruction; each owner takes its new reference before
    // it drops the old one, so assigning an LED to itself releases nothing.
    device_ = other.device_;
    context_ = other.context_;
    maxBrightness_ = other.maxBrightness_;
    return *this;
}

SysfsLED& SysfsLED::operator=(SysfsLED&& other) noexcept {
    // Device before context, as in destruction.
    device_ = std::move(other.device_);
    context_ = std::move(other.context_);
    maxBrightness_ = other.maxBrightness_;
    return *this;
}

std::unique_ptr<LED> SysfsLED::clone() const {
    return std::make_unique<SysfsLED>(*this);
}

std::string SysfsLED::name() const {
    const char* sysname = device_ ? udev_device_get_sysname(device_.get()) : nullptr;
    return sysname ? sysname : "";
}

std::string SysfsLED::syspath() const {
    const char* path = device_ ? udev_device_get_syspath(device_.get()) : nullptr;
    return path ? path : "";
}

void SysfsLED::setBrightness(std::uint8_t level) {
    if (!device_) {
        return;
    }
    const std::string text = std::to_string(levelToRaw(level, maxBrightness_));
    // A write the kernel refuses is of no consequence for the run: the LED just stays as is.
    static_cast<void>(udev_device_set_sysattr_value(device_.get(), "brightness", text.c_str()));
}

std::uint8_t SysfsLED::brightness() const {
    const char* text =
        device_ ? udev_device_get_sysattr_value(device_.get(), "brightness") : nullptr;
    if (!text) {
        return 0;
    }
    return rawToLevel(std::stoi(text), maxBrightness_);
}

} // namespace quellrec::status
