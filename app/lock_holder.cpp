#include "app/lock_holder.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/sysmacros.h>

namespace quellrec::app {

namespace {

template <class Number>
bool parseNumber(std::string_view text, Number& value, int base) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// "MAJOR:MINOR:INODE", the device numbers in hexadecimal and the inode in decimal.
bool namesFile(std::string_view text, dev_t device, ino_t inode) {
    const auto first = text.find(':');
    const auto second = text.find(':', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    unsigned major = 0;
    unsigned minor = 0;
    ino_t number = 0;
    return parseNumber(text.substr(0, first), major, 16) &&
           parseNumber(text.substr(first + 1, second - first - 1), minor, 16) &&
           parseNumber(text.substr(second + 1), number, 10) && major == ::major(device) &&
           minor == ::minor(device) && number == inode;
}

} // namespace

std::optional<pid_t> findFlockHolder(std::istream& locks, dev_t device, ino_t inode) {
    // A line: "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10954033 0 EOF"; a request waiting for
    // the lock has "->" after the number and is no holder.
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, type, mode, access, pid, file;
        if (!(words >> number >> type >> mode >> access >> pid >> file) || type != "FLOCK") {
            continue;
        }
        pid_t holder = 0;
        if (namesFile(file, device, inode) && parseNumber(pid, holder, 10) && holder > 0) {
            return holder;
        }
    }
    return std::nullopt;
}

std::optional<pid_t> flockHolder(dev_t device, ino_t inode) {
    // The kernel lists the locks a page per read and walks its list afresh for each page, so
    // while other processes take and drop locks a line can slip past the reader; a few reads
    // make that unlikely.
    constexpr int reads = 4;
    for (int attempt = 0; attempt < reads; ++attempt) {
        std::ifstream locks("/proc/locks");
        if (!locks) {
            return std::nullopt;
        }
        if (const auto holder = findFlockHolder(locks, device, inode)) {
            return holder;
        }
    }
    return std::nullopt;
}

} // namespace quellrec::app
