#include "app/full_sleep.h"

#include <cerrno>

namespace quellrec::app {

void sleepFully(std::time_t seconds, long nanoseconds) {
    timespec remaining{seconds, nanoseconds};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace quellrec::app
