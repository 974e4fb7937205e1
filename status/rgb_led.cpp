#include "status/rgb_led.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace quellrec::status {

namespace {

const LED& given(const std::unique_ptr<LED>& led, const char* colour) {
    if (!led) {
        throw std::invalid_argument(std::string("RGBLED: no LED given for ") + colour);
    }
    return *led;
}

} // namespace

// Members are initialised in declaration order, so the clones are made red, green, blue,
// and a failing clone destroys those made before it.
RGBLED::RGBLED(std::unique_ptr<LED> red, std::unique_ptr<LED> green, std::unique_ptr<LED> blue)
    : red_(given(red, "red").clone()), green_(given(green, "green").clone()),
      blue_(given(blue, "blue").clone()) {}

RGBLED::RGBLED(const LED& red, const LED& green, const LED& blue)
    : red_(red.clone()), green_(green.clone()), blue_(blue.clone()) {}

RGBLED::RGBLED(const RGBLED& other) : RGBLED(*other.red_, *other.green_, *other.blue_) {}

RGBLED& RGBLED::operator=(const RGBLED& other) {
    if (this != &other) {
        // Clone all three first, so a failed clone leaves this RGBLED as it was.
        RGBLED copy(other);
        std::swap(red_, copy.red_);
        std::swap(green_, copy.green_);
        std::swap(blue_, copy.blue_);
    }
    return *this;
}

void RGBLED::setColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    red_->setBrightness(red);
    green_->setBrightness(green);
    blue_->setBrightness(blue);
}

} // namespace quellrec::status
