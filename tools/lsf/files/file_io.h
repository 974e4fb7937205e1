#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// All bytes of a file; ToolError naming the path when it cannot be read.
std::vector<std::uint8_t> readFileBytes(const std::string& path);

// Refuses (ToolError) an output that names the input file, however spelt or
// linked, or whose temporary name beside it does: writing it would replace
// what the command reads.
void refuseOutputOverInput(const std::string& input, const std::string& output);

// Writes all bytes to the open file; std::system_error when that fails.
void writeAll(int fd, std::span<const std::uint8_t> bytes);

// Writes the file under a temporary name beside it, flushes it to the disk
// and then renames it, so that a failure (ToolError naming the path) leaves
// any earlier file of that name as it was.
void replaceFile(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace quellrec::tools::lsf
