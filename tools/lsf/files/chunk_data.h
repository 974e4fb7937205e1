#pragma once

#include "lsf/riff.h"
#include "lsf/riff_layout.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quellrec::tools::lsf {

// The chunks of one list as the logger's loading code holds them.
class LoadedListChunks {
public:
    explicit LoadedListChunks(const Lumvex::Core::RIFFChunk& list) : list_(&list) {}
    // The data of the first child `id`; empty when there is none.
    std::optional<std::vector<std::uint8_t>> data(std::uint32_t id) const;
    std::optional<std::uint32_t> size(std::uint32_t id) const;

private:
    const Lumvex::Core::RIFFChunk* list_;
};

// The chunks of one list straight from the bytes of a file whose layout is
// checked.
class LayoutListChunks {
public:
    LayoutListChunks(std::span<const std::uint8_t> bytes, const quellrec::lsf::ChunkLayout& list)
        : bytes_(bytes), list_(&list) {}
    std::optional<std::vector<std::uint8_t>> data(std::uint32_t id) const;
    std::optional<std::uint32_t> size(std::uint32_t id) const;

private:
    // The first child of the identifier, as the core library finds it.
    const quellrec::lsf::ChunkLayout* find(std::uint32_t id) const;

    std::span<const std::uint8_t> bytes_;
    const quellrec::lsf::ChunkLayout* list_;
};

// Refuses (ToolError naming `where`) data of `size` bytes in the chunk `id`
// when that is not one of the sizes allowed (any size when none is given).
void checkChunkSize(std::uint32_t id, std::size_t size, std::span<const std::uint32_t> sizes,
                    const std::string& where);

// The value of `chunk` (a constant of lsf/measurement_chunks.h) in the list,
// read as its table row says; empty when the list lacks it. A size the row
// does not allow is a ToolError naming `where`.
template <class Chunk, class Chunks>
std::optional<typename Chunk::Value> readChunk(const Chunks& list, const Chunk& chunk,
                                               const std::string& where) {
    auto data = list.data(chunk.id);
    if (!data) {
        return std::nullopt;
    }
    checkChunkSize(chunk.id, data->size(), Chunk::sizes, where);
    if constexpr (std::is_same_v<typename Chunk::Value, std::vector<std::uint8_t>>) {
        // The samples, taken over rather than copied once more.
        return std::move(*data);
    } else {
        return Chunk::read(*data);
    }
}

} // namespace quellrec::tools::lsf
