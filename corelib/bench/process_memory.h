#pragma once

// The benchmarks' view of their own memory, from /proc/self.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace quellrec::bench {

// A "VmRSS:" or "VmHWM:" figure of /proc/self/status in KiB, or -1.
inline long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
        }
    }
    return -1;
}

// Starts the peak ("VmHWM:") afresh from the present size.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace quellrec::bench
