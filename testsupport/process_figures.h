#pragma once

#include <sys/types.h>

#include <string_view>

namespace quellrec::testsupport {

// The benchmarks' figures of a process from /proc: a field of /proc/PID/status in KiB (such
// as "VmRSS" or "VmHWM") or of /proc/PID/io (such as "write_bytes"); -1 when it is missing.
long long processStatusKiB(pid_t pid, std::string_view field);
long long processIo(pid_t pid, std::string_view field);
// The same of this process.
long long ownStatusKiB(std::string_view field);
// Starts this process's peak ("VmHWM") afresh from its present size.
void resetOwnPeak();

} // namespace quellrec::testsupport
