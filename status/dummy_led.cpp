/*
 * Keeps a name and the last level set in memory, with no device behind them.
 */
#include "status/dummy_led.h"

#include <utility>

namespace quellrec::status {

DummyLED::DummyLED(std::string name) : name_(std::move(name)) {}

std::unique_ptr<LED> DummyLED::clone() const {
    // The clone starts at the current level and then changes separately.
    return std::make_unique<DummyLED>(*this);
}

std::string DummyLED::name() const {
    return name_;
}

void DummyLED::setBrightness(std::uint8_t level) {
    level_ = level;
}

std::uint8_t DummyLED::brightness() const {
    return level_;
}

} // namespace quellrec::status
