/*
 * Turns text and files into byte vectors for comparisons in tests: a file is read as text and then
 * copied byte by byte, while writing views the vector as characters with an explicit length, so
 * zero bytes do not cut it short.
 */
#pragma once

// Files and texts as the byte vectors that the chunk trees hold.

#include "testsupport/files.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline std::vector<std::byte> toBytes(std::string_view text) {
    const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    return {bytes.begin(), bytes.end()};
}

inline std::vector<std::byte> readBytes(const std::filesystem::path& path) {
    return toBytes(quellrec::testsupport::readFile(path));
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    quellrec::testsupport::writeFile(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
