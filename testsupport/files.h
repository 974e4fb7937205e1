#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quellrec::testsupport {

// All bytes of a file; std::system_error when it cannot be opened or read.
std::string readFile(const std::filesystem::path& path);
// The same, or "" when there is no such file.
std::string readFileIfExists(const std::filesystem::path& path);

// Makes or replaces the file with exactly `bytes`; std::system_error when that fails.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace quellrec::testsupport
