/*
 * Offers the same two calls, data and size by chunk identifier, over two sources: a list already
 * loaded and a list described by a layout over raw file bytes. The readChunk template can thus
 * work with either one. Both classes only refer to their list and bytes, which must outlive them.
 * An absent chunk is an empty result, not an error.
 */
#include "tools/lsf/files/chunk_data.h"

#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <fmt/format.h>

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;

std::optional<std::vector<std::uint8_t>> LoadedListChunks::data(std::uint32_t id) const {
    const auto chunk = findChild(*list_, id);
    if (!chunk) {
        return std::nullopt;
    }
    return readAllData(*chunk);
}

std::optional<std::uint32_t> LoadedListChunks::size(std::uint32_t id) const {
    const auto chunk = findChild(*list_, id);
    return chunk ? std::optional(dataSize(*chunk)) : std::nullopt;
}

const ChunkLayout* LayoutListChunks::find(std::uint32_t id) const {
    for (const ChunkLayout& child : list_->children) {
        if (child.id == id) {
            return &child;
        }
    }
    return nullptr;
}

std::optional<std::vector<std::uint8_t>> LayoutListChunks::data(std::uint32_t id) const {
    const ChunkLayout* chunk = find(id);
    if (chunk == nullptr) {
        return std::nullopt;
    }
    // subspan does not check its range, so the layout must belong to these very bytes.
    const auto data = bytes_.subspan(chunk->dataOffset, chunk->size);
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

std::optional<std::uint32_t> LayoutListChunks::size(std::uint32_t id) const {
    const ChunkLayout* chunk = find(id);
    return chunk != nullptr ? std::optional(chunk->size) : std::nullopt;
}

void checkChunkSize(std::uint32_t id, std::size_t size, std::span<const std::uint32_t> sizes,
                    const std::string& where) {
    // With the sizes 4 and 8 allowed, 6 bytes give the message "holds 6 bytes, expected 4 or 8".
    if (!sizes.empty() && std::find(sizes.begin(), sizes.end(), size) == sizes.end()) {
        throw ToolError(fmt::format("{}: \"{}\" holds {} bytes, expected {}", where, riffIdText(id),
                                    size, fmt::join(sizes, " or ")));
    }
}

} // namespace quellrec::tools::lsf
