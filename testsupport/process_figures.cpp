/*
 * Picks single numbers out of the "name: value" lines that /proc gives for a process, and resets
 * this process's own peak.
 */
#include "testsupport/process_figures.h"

#include <fstream>
#include <string>

namespace quellrec::testsupport {

namespace {

long long procField(const std::string& file, std::string_view field) {
    std::ifstream in(file);
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.starts_with(key)) {
            // stoll skips the blanks after the colon and stops before the unit, so "VmRSS:   1234
            // kB" gives 1234.
            return std::stoll(line.substr(key.size()));
        }
    }
    // Also reached when the file cannot be opened, as getline then fails at once.
    return -1;
}

} // namespace

long long processStatusKiB(pid_t pid, std::string_view field) {
    return procField("/proc/" + std::to_string(pid) + "/status", field);
}

long long processIo(pid_t pid, std::string_view field) {
    return procField("/proc/" + std::to_string(pid) + "/io", field);
}

long long ownStatusKiB(std::string_view field) {
    return procField("/proc/self/status", field);
}

void resetOwnPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace quellrec::testsupport
