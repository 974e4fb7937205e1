#pragma once

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace quellrec::app {

// The program's one form of a failed file operation: what failed, on which path, with the
// operating system's error (errno by default).
[[noreturn]] inline void throwFileError(const char* what, const std::filesystem::path& path,
                                        int error = errno) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(error, std::generic_category()));
}

} // namespace quellrec::app
