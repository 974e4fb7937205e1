#pragma once

#include <memory>
#include <string>
#include <vector>

#include "status/led.h"
#include "status/sysfs_led.h"

namespace quellrec::status {

// All LED class devices of the host, in libudev's order; empty when any of them fails.
std::vector<SysfsLED> enumerateLEDs();

// A copy of the first listed LED named `name`, or a DummyLED of that name.
std::unique_ptr<LED> makeLED(const std::vector<SysfsLED>& leds, const std::string& name);

} // namespace quellrec::status
