#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "status/led.h"

namespace quellrec::status {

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

} // namespace quellrec::status
