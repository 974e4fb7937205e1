#include "testsupport/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace quellrec::testsupport {

TempDir::TempDir(std::string_view prefix, const std::filesystem::path& parent) {
    std::string pattern = (parent / prefix).string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // Whatever a failed test left behind must not throw from here.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace quellrec::testsupport
