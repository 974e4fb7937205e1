#pragma once

#include <chrono>
#include <string>

namespace quellrec::status {

// Tells a service manager (systemd, through NOTIFY_SOCKET) how the run goes: ready, the
// latest status text, stopping, and the watchdog's keep-alive. Without NOTIFY_SOCKET every
// operation does nothing. Notifications are best effort: one that cannot be sent is dropped,
// never a reason to end the run.
//
// The keep-alive is called from the run's own loops, never from a thread of its own: a
// library call that hangs must stop the pings, so that the service manager ends the run.
class ServiceNotifier {
public:
    using Clock = std::chrono::steady_clock;

    // Reads the environment once: NOTIFY_SOCKET, and whether the watchdog is asked for this
    // process (WATCHDOG_USEC, WATCHDOG_PID).
    ServiceNotifier();

    // READY=1: the start-up is done.
    void ready() const;
    // STATUS=: the text of the latest status record (line breaks become spaces, since a line
    // break would start another assignment).
    void status(const std::string& text) const;
    // STOPPING=1: the end of the run has begun.
    void stopping() const;

    // WATCHDOG=1 once a quarter of the watchdog interval has passed since the last ping, so
    // that loops whose steps take up to a quarter still ping at least every half interval.
    // Costs one test when no watchdog is asked for, and a steady-clock read otherwise.
    void keepAlive() {
        if (pingPeriod_ != Clock::duration::zero() && Clock::now() >= nextPing_) {
            ping();
        }
    }

    // How long a loop may go between keepAlive() calls; zero when no watchdog is asked for.
    Clock::duration pingPeriod() const { return pingPeriod_; }

private:
    void ping();
    void send(const std::string& state) const;

    bool enabled_ = false;
    Clock::duration pingPeriod_ = Clock::duration::zero();
    Clock::time_point nextPing_;
};

} // namespace quellrec::status
