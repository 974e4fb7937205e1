#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// All bytes of a file; ToolError naming the path when it cannot be read.
std::vector<std::uint8_t> readFileBytes(const std::string& path);

// Writes the file under a temporary name beside it and then renames it, so
// that a failure leaves any earlier file of that name as it was.
void replaceFile(const std::string& path, std::span<const std::uint8_t> bytes);
