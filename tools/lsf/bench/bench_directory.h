#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace quellrec::tools::lsf::bench {

// Where a benchmark makes its files: the directory given (--keep DIR), made
// when missing and left in place, or else a new one in the temporary
// directory, removed again when the object goes.
class BenchDirectory {
public:
    BenchDirectory(const std::optional<std::filesystem::path>& keep, const std::string& prefix)
        : kept_(keep.has_value()) {
        if (keep) {
            std::filesystem::create_directories(*keep);
            path_ = *keep;
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a directory in " +
                                     std::filesystem::temp_directory_path().string());
        }
        path_ = pattern;
    }
    BenchDirectory(const BenchDirectory&) = delete;
    BenchDirectory& operator=(const BenchDirectory&) = delete;
    ~BenchDirectory() {
        if (!kept_) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }

    const std::filesystem::path& path() const { return path_; }

private:
    bool kept_;
    std::filesystem::path path_;
};

} // namespace quellrec::tools::lsf::bench
