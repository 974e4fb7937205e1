#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// All bytes of a file; ToolError naming the path when it cannot be read.
std::vector<std::uint8_t> readFileBytes(const std::string& path);

// Refuses (ToolError) an output that names the input file, however spelt or
// linked, or whose temporary name beside it does: writing it would replace
// what the command reads.
void refuseOutputOverInput(const std::string& input, const std::string& output);

// Writes the file under a temporary name beside it and then renames it, so
// that a failure leaves any earlier file of that name as it was.
void replaceFile(const std::string& path, std::span<const std::uint8_t> bytes);
