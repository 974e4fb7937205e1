/*
 * Pauses that last their full time despite signals, in one sleep or in pieces with keep-alives
 * between.
 */
#include "app/full_sleep.h"

#include "status/service_notifier.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace quellrec::app {

void sleepFully(std::time_t seconds, long nanoseconds) {
    timespec remaining{seconds, nanoseconds};
    // nanosleep writes the unslept rest back into remaining, so the next call sleeps only that.
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void sleepKeepingAlive(std::time_t seconds, status::ServiceNotifier& notifier) {
    using std::chrono::nanoseconds;
    const nanoseconds period = notifier.pingPeriod();
    // A zero period would make every piece zero and the loop below endless.
    if (period == nanoseconds::zero()) {
        sleepFully(seconds, 0);
        return;
    }
    nanoseconds remaining = std::chrono::seconds(seconds);
    while (remaining > nanoseconds::zero()) {
        const nanoseconds piece = std::min(remaining, period);
        sleepFully(static_cast<std::time_t>(piece.count() / 1'000'000'000),
                   static_cast<long>(piece.count() % 1'000'000'000));
        remaining -= piece;
        notifier.keepAlive();
    }
}

} // namespace quellrec::app
