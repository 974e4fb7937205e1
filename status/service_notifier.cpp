#include "status/service_notifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace quellrec::status {

ServiceNotifier::ServiceNotifier() : enabled_(std::getenv("NOTIFY_SOCKET") != nullptr) {
    std::uint64_t interval = 0;
    // Also false when WATCHDOG_PID names another process: the watchdog is then not ours.
    if (enabled_ && sd_watchdog_enabled(0, &interval) > 0 && interval > 0) {
        pingPeriod_ = std::chrono::duration_cast<Clock::duration>(
            std::chrono::microseconds(std::max<std::uint64_t>(interval / 4, 1)));
        // The first call pings at once.
        nextPing_ = Clock::now();
    }
}

void ServiceNotifier::ready() const {
    send("READY=1");
}

void ServiceNotifier::status(const std::string& text) const {
    if (!enabled_) {
        return;
    }
    std::string state = "STATUS=" + text;
    std::replace(state.begin(), state.end(), '\n', ' ');
    send(state);
}

void ServiceNotifier::stopping() const {
    send("STOPPING=1");
}

void ServiceNotifier::ping() {
    send("WATCHDOG=1");
    nextPing_ = Clock::now() + pingPeriod_;
}

void ServiceNotifier::send(const std::string& state) const {
    if (enabled_) {
        // A lost notification is no failure of the run; sd_notify reports it only here.
        static_cast<void>(sd_notify(0, state.c_str()));
    }
}

} // namespace quellrec::status
