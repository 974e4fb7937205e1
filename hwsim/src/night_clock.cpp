#include "night_clock.h"

#include <algorithm>

namespace hwsim {

NightClock::NightClock(const ClockSetup& setup) : setup_(setup), anchor_(Clock::now()) {
    if (setup.start) {
        // Read once: the steady clock measures from here on, so that a change of the
        // system time during the run neither stops nor reverses the night.
        const double unixNow =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        wallAtAnchor_ = unixNow - *setup.start;
    }
}

double NightClock::now() const {
    // Counted, not summed, so that a step that has no exact binary form does not add up
    // its rounding.
    double seconds = static_cast<double>(starts_) * setup_.secondsPerStart;
    if (setup_.timeScale != 0.0) {
        const double wall =
            wallAtAnchor_ + std::chrono::duration<double>(Clock::now() - anchor_).count();
        // Before its start the night has not begun.
        seconds += setup_.timeScale * std::max(wall, 0.0);
    }
    return seconds;
}

} // namespace hwsim
