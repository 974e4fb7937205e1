#pragma once

#include "lsf/riff.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// The data of the child `id` of `list`, which must hold one of the sizes
// allowed (any size when none is given); empty when there is no such child.
// A wrong size is a ToolError naming `where`.
std::optional<std::vector<std::uint8_t>> childData(const Lumvex::Core::RIFFChunk& list,
                                                   const char (&id)[5],
                                                   std::initializer_list<std::size_t> sizes,
                                                   const std::string& where);

// Refuses (ToolError naming `where`) data of `size` bytes in the chunk `id`
// when that is not one of the sizes allowed (any size when none is given).
void checkChunkSize(const char (&id)[5], std::size_t size, std::initializer_list<std::size_t> sizes,
                    const std::string& where);

// The little-endian word at `offset` of chunk data whose size has been checked.
template <class T>
T wordAt(const std::vector<std::uint8_t>& data, std::size_t offset) {
    T value;
    std::memcpy(&value, data.data() + offset, sizeof(T));
    return value;
}

} // namespace quellrec::tools::lsf
