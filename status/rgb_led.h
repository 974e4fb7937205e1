#pragma once

#include <cstdint>
#include <memory>

#include "status/led.h"

namespace quellrec::status {

// The RGB status light, made of three single-colour LEDs. Holds clones of the LEDs it is
// given; a colour stays lit until the next one, also after the RGBLED is gone.
class RGBLED {
public:
    // Throws std::invalid_argument for an empty pointer.
    RGBLED(std::unique_ptr<LED> red, std::unique_ptr<LED> green, std::unique_ptr<LED> blue);
    RGBLED(const LED& red, const LED& green, const LED& blue);
    RGBLED(const RGBLED& other);
    RGBLED& operator=(const RGBLED& other);
    // No move operations: a moved-from RGBLED would have no LEDs to light.
    ~RGBLED() = default;

    // Sets red, then green, then blue.
    void setColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    const LED& red() const { return *red_; }
    const LED& green() const { return *green_; }
    const LED& blue() const { return *blue_; }

private:
    std::unique_ptr<LED> red_;
    std::unique_ptr<LED> green_;
    std::unique_ptr<LED> blue_;
};

} // namespace quellrec::status
