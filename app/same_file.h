#pragma once

#include <filesystem>

namespace quellrec::app {

// True only when both paths name existing files and those are one file (the same device and
// inode, following symbolic links), however each is spelled. Never throws: a path that is
// missing or cannot be looked at answers false.
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace quellrec::app
