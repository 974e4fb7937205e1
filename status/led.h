#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "status/udev_handles.h"

namespace quellrec::status {

// A single-colour light with levels 0 (off) to 255 (full).
class LED {
public:
    virtual ~LED() = default;
    virtual std::unique_ptr<LED> clone() const = 0;
    virtual std::string name() const = 0;
    virtual void setBrightness(std::uint8_t level) = 0;
    virtual std::uint8_t brightness() const = 0;

protected:
    LED() = default;
    LED(const LED&) = default;
    LED& operator=(const LED&) = default;
};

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

// Stands in for an LED the host lacks: remembers the level and shows nothing.
class DummyLED : public LED {
public:
    explicit DummyLED(std::string name = "DummyLED");

    std::unique_ptr<LED> clone() const override;
    std::string name() const override;
    void setBrightness(std::uint8_t level) override;
    std::uint8_t brightness() const override;

private:
    std::string name_;
    std::uint8_t level_ = 0;
};

// All LED class devices of the host, in libudev's order; empty when any of them fails.
std::vector<SysfsLED> enumerateLEDs();

// A copy of the first listed LED named `name`, or a DummyLED of that name.
std::unique_ptr<LED> makeLED(const std::vector<SysfsLED>& leds, const std::string& name);

} // namespace quellrec::status
