#pragma once

#include "scenario.h"

#include <chrono>
#include <cstdint>

namespace hwsim {

// The time of the simulated night, in seconds from its start, which drifts and departures
// follow. It runs with the wall clock (scaled) and moves on by a fixed step at each
// oscilloscope start, so that a test can make hours pass in a few measurements without a
// clock of its own.
class NightClock {
public:
    // The night starts now, or at the scenario's start time.
    explicit NightClock(const ClockSetup& setup);

    double now() const;
    // One more oscilloscope start.
    void countStart() { ++starts_; }

private:
    using Clock = std::chrono::steady_clock;

    ClockSetup setup_;
    Clock::time_point anchor_;
    double wallAtAnchor_ = 0.0; // wall-clock seconds from the night's start to the anchor
    std::uint64_t starts_ = 0;
};

} // namespace hwsim
