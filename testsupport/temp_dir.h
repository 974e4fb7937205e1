#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quellrec::testsupport {

// A fresh directory of its own (tests and benchmarks run in parallel), removed with
// everything in it at destruction.
class TempDir {
public:
    // Made below `parent` with a name that starts with `prefix`; std::system_error when that
    // fails.
    explicit TempDir(std::string_view prefix = "quellrec-test",
                     const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace quellrec::testsupport
