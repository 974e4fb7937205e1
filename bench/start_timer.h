#pragma once

#include <cstdint>
#include <vector>

namespace quellrec::bench {

// Notes the time (and the allocations so far) of every oscilloscope start made in this process
// while it lives, so a run of the logger's cycle is timed from one start to the next, and asks the
// logger to stop at the start after the last cycle timed. The link wraps
// lumvex_hw_oscilloscope_start (see CMakeLists.txt): a note costs one clock read, where the signal
// the simulator can raise at a start cost 2 to 4 us, changed the cycle it measured and differed
// from machine to machine.
class StartTimer {
public:
    // Expects `cycles` + 1 starts; the last one requests the stop.
    explicit StartTimer(int cycles);
    StartTimer(const StartTimer&) = delete;
    StartTimer& operator=(const StartTimer&) = delete;
    ~StartTimer();

    // Seconds from each start to the next; throws unless every start expected came.
    std::vector<double> cycles() const;
    // Allocations (allocationCount) from each start to the next, likewise.
    std::vector<std::uint64_t> allocations() const;
};

// What a note adds to a cycle, in seconds.
double startNoteSeconds();

} // namespace quellrec::bench
