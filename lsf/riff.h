#pragma once

#include "handle/owned_handle.h"
#include "lsf/lent_data.h"

#include <lumvex/core_riff.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Lumvex::Core {

struct RIFFObjectTraits {
    using Handle = lumvex_core_riff_object;
    static constexpr Handle empty = 0;
    // Called from destructors, which cannot mend a failed close: its result is not looked at.
    static void close(Handle object) noexcept { static_cast<void>(lumvex_core_riff_close(object)); }
};

using RIFFObjectHandle = quellrec::handle::OwnedHandle<RIFFObjectTraits>;

// Owns one opened RIFF object of the core library; closes it when the last
// shared owner (the LSF or any chunk taken from it) lets go.
class RIFFObject : public std::enable_shared_from_this<RIFFObject> {
public:
    RIFFObject() = default;
    explicit RIFFObject(RIFFObjectHandle handle) noexcept : handle_(std::move(handle)) {}
    RIFFObject(const RIFFObject&) = delete;
    RIFFObject& operator=(const RIFFObject&) = delete;

    // 0 when nothing was opened.
    lumvex_core_riff_object handle() const noexcept { return handle_.get(); }

private:
    RIFFObjectHandle handle_;
};

// Names one chunk of an opened object. Holding it keeps the object open; the
// chunk handle itself is never released.
class RIFFChunk {
public:
    RIFFChunk(std::shared_ptr<RIFFObject> object, lumvex_core_riff_chunk handle);

    std::shared_ptr<RIFFObject> object;
    lumvex_core_riff_chunk handle;
};

} // namespace Lumvex::Core

namespace quellrec::lsf {

// Four characters packed into an identifier, the first in the lowest byte.
constexpr std::uint32_t riffId(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// The identifier of every list chunk; its group identifier tells its kind.
inline constexpr std::uint32_t listChunkId = riffId("RIFF");

// The four characters of an identifier, for messages.
std::string riffIdText(std::uint32_t id);

// First child of `parent` with identifier `id`, or empty.
std::shared_ptr<Lumvex::Core::RIFFChunk> findChild(const Lumvex::Core::RIFFChunk& parent,
                                                   std::uint32_t id);
// First child list ("RIFF") of `parent` with group `groupId`, or empty.
std::shared_ptr<Lumvex::Core::RIFFChunk> findList(const Lumvex::Core::RIFFChunk& parent,
                                                  std::uint32_t groupId);
// The next list of group `groupId` after `previous` among its siblings, or empty.
std::shared_ptr<Lumvex::Core::RIFFChunk> findNextList(const Lumvex::Core::RIFFChunk& previous,
                                                      std::uint32_t groupId);

// Replaces the data of the first child `id` of `parent`, or adds the child.
void writeData(const Lumvex::Core::RIFFChunk& parent, std::uint32_t id, const void* bytes,
               std::uint32_t count);

// Replaces the data of `chunk` with `count` bytes: its size, then its data, with the same count.
void replaceData(const Lumvex::Core::RIFFChunk& chunk, const void* bytes, std::uint32_t count);

// writeData for the chunks that one section writes at every measurement: each
// chunk is looked up, or added, once and its handle kept, since handles stay
// valid while the object is open. The section adds and removes the chunks of
// these identifiers in its list itself; one removed by anyone else is looked
// up again.
class ChunkWriter {
public:
    // With `lend`, a chunk found before takes the bytes through it (lent until the next flush);
    // where that fails, or without it, they are copied.
    void write(const Lumvex::Core::RIFFChunk& parent, std::uint32_t id, const void* bytes,
               std::uint32_t count, LentDataFunction lend = nullptr);

private:
    std::vector<std::pair<std::uint32_t, lumvex_core_riff_chunk>> known_;
};

std::uint32_t chunkId(const Lumvex::Core::RIFFChunk& chunk);
std::uint32_t dataSize(const Lumvex::Core::RIFFChunk& chunk);
// Copies the first `count` bytes of the chunk's data into `buffer`.
void readData(const Lumvex::Core::RIFFChunk& chunk, void* buffer, std::uint32_t count);
// All bytes of the chunk's data.
std::vector<std::uint8_t> readAllData(const Lumvex::Core::RIFFChunk& chunk);
void removeChunk(const Lumvex::Core::RIFFChunk& chunk);

// The first child `id` of `parent`; when there is none, std::runtime_error
// with `message` (often empty), explained by the chunk and its list.
std::shared_ptr<Lumvex::Core::RIFFChunk> requireChild(const Lumvex::Core::RIFFChunk& parent,
                                                      std::uint32_t id, const std::string& message);

// Reads the child `id` of `parent`, which must hold exactly `count` bytes;
// otherwise std::runtime_error "getChunkData failed", explained by the chunk
// and what it holds.
void readExactChild(const Lumvex::Core::RIFFChunk& parent, std::uint32_t id, void* buffer,
                    std::uint32_t count);

// A byte count as the library's 32-bit count; larger ones are refused.
std::uint32_t chunkByteCount(std::size_t count);

} // namespace quellrec::lsf
