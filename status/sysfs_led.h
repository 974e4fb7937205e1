#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "status/led.h"
#include "status/udev_handles.h"

namespace quellrec::status {

// One LED class device, driven through its sysfs "brightness" attribute. Keeps no level of
// its own, but libudev remembers the last value read or written per device object, so a
// level changed from outside may not show in brightness(). Copies share the libudev objects
// through their reference counts.
class SysfsLED : public LED {
public:
    // Throws std::runtime_error when libudev cannot open the device, and the
    // std::stoi exceptions when "max_brightness" does not hold a number.
    explicit SysfsLED(const std::string& syspath);
    SysfsLED(const SysfsLED& other) = default;
    SysfsLED(SysfsLED&& other) noexcept = default;
    SysfsLED& operator=(const SysfsLED& other);
    SysfsLED& operator=(SysfsLED&& other) noexcept;
    ~SysfsLED() override = default;

    std::unique_ptr<LED> clone() const override;
    std::string name() const override;
    void setBrightness(std::uint8_t level) override;
    std::uint8_t brightness() const override;

    // The device's sysfs path; empty for a moved-from LED.
    std::string syspath() const;
    std::int32_t maxBrightness() const { return maxBrightness_; }

private:
    // Declared context first so that destruction releases the device before its context.
    UdevContext context_;
    UdevDevice device_;
    std::int32_t maxBrightness_ = 1;
};

} // namespace quellrec::status
