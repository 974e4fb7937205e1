#pragma once

#include <ctime>

namespace quellrec::status {
class ServiceNotifier;
}

namespace quellrec::app {

// Sleeps the whole interval: a signal that interrupts nanosleep does not shorten the pause,
// the rest of it is slept again.
void sleepFully(std::time_t seconds, long nanoseconds);

// sleepFully, in pieces no longer than the notifier's ping period with a keep-alive after
// each, so that a long pause does not look like a hang to the service manager's watchdog.
void sleepKeepingAlive(std::time_t seconds, status::ServiceNotifier& notifier);

} // namespace quellrec::app
