#pragma once

#include <sys/types.h>

#include <chrono>

namespace quellrec::testsupport {

// Reaps the child `pid` once it has ended, looking every few milliseconds for at most `limit`.
// True when it is reaped (or was already); false when it still runs, so the caller can send a
// harder signal and wait again instead of hanging on a child that ignores the first one.
bool reapedWithin(pid_t pid, std::chrono::milliseconds limit);

} // namespace quellrec::testsupport
