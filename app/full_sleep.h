#pragma once

#include <ctime>

namespace quellrec::app {

// Sleeps the whole interval: a signal that interrupts nanosleep does not shorten the pause,
// the rest of it is slept again.
void sleepFully(std::time_t seconds, long nanoseconds);

} // namespace quellrec::app
