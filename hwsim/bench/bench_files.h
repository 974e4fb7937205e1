#pragma once

// What the simulator's benchmark needs of its process and its disk, kept here: a stand-in
// links nothing of the program, its test support included.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace hwsim::bench {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it is missing.
inline long long ownStatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    long long kib = -1;
    for (std::string line; std::getline(status, line) && kib < 0;) {
        std::sscanf(line.c_str(), (field + ": %lld").c_str(), &kib);
    }
    return kib;
}

// A fresh directory in the temp directory, removed with what it holds at the end.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hwsim-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path_ = pattern;
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace hwsim::bench
