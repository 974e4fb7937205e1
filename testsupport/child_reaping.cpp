/*
 * Polls one child with a non-blocking waitpid until it is reaped or a steady-clock deadline
 * passes.
 */
#include "testsupport/child_reaping.h"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace quellrec::testsupport {

bool reapedWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            return true;
        }
        // Checked after waitpid, so even a limit of zero looks at the child once.
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace quellrec::testsupport
