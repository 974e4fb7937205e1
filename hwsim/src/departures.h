#pragma once

#include "scenario.h"

#include <cstddef>
#include <span>

namespace hwsim {

// Where a device stands at a night time: on the bus or away, and how many of its departures
// have begun. Handles given out before the latest departure began are gone for good, as
// those of a real instrument are once it has been unplugged.
struct Presence {
    bool present = true;
    std::size_t departuresBegun = 0;
};

Presence presenceAt(std::span<const DepartureSetup> departures, double seconds);

} // namespace hwsim
