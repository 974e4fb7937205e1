/*
 * Finds, reads, writes and removes the chunks of an opened RIFF object through the core library's
 * C functions. Lookups walk sibling handles and wrap a hit in a RIFFChunk that shares the parent's
 * object, which keeps the object open while the result is held. Writes to an existing chunk go
 * through setData, and ChunkWriter adds a store of known handles so that repeated writes skip the
 * walk. It relies on the exception of a failed write to notice that a stored handle no longer
 * names its chunk.
 */
#include "lsf/riff.h"

#include "failure/explanation.h"
#include "lsf/checked_call.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Lumvex::Core {

// In the initializers the parameters hide the members of the same names, so the caller's share is
// moved in.
RIFFChunk::RIFFChunk(std::shared_ptr<RIFFObject> object, lumvex_core_riff_chunk handle)
    : object(std::move(object)), handle(handle) {}

} // namespace Lumvex::Core

namespace quellrec::lsf {

using Lumvex::Core::RIFFChunk;

namespace {

// Walks from `chunk` (inclusive) along its siblings to the first list of the group.
std::shared_ptr<RIFFChunk> listFrom(const RIFFChunk& owner, lumvex_core_riff_chunk chunk,
                                    std::uint32_t groupId) {
    for (; chunk != 0; chunk = lumvex_core_riff_chunk_get_next(chunk)) {
        if (lumvex_core_riff_chunk_get_id(chunk) == listChunkId &&
            lumvex_core_riff_chunk_get_group_id(chunk) == groupId) {
            return std::make_shared<RIFFChunk>(owner.object, chunk);
        }
    }
    return {};
}

} // namespace

std::string riffIdText(std::uint32_t id) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Undoes riffId, lowest byte first: for "DATA" the shift by 0 gives "D" and the shift by
        // 24 gives the last "A".
        text[static_cast<std::size_t>(i)] = static_cast<char>((id >> (8 * i)) & 0xffu);
    }
    return text;
}

std::shared_ptr<RIFFChunk> findChild(const RIFFChunk& parent, std::uint32_t id) {
    for (auto chunk = lumvex_core_riff_chunk_get_child(parent.handle, 0); chunk != 0;
         chunk = lumvex_core_riff_chunk_get_next(chunk)) {
        if (lumvex_core_riff_chunk_get_id(chunk) == id) {
            return std::make_shared<RIFFChunk>(parent.object, chunk);
        }
    }
    return {};
}

std::shared_ptr<RIFFChunk> findList(const RIFFChunk& parent, std::uint32_t groupId) {
    return listFrom(parent, lumvex_core_riff_chunk_get_child(parent.handle, 0), groupId);
}

std::shared_ptr<RIFFChunk> findNextList(const RIFFChunk& previous, std::uint32_t groupId) {
    // Starts after `previous`, since listFrom also tests the chunk it is given and would otherwise
    // return the same list again and a loop over the lists would not end.
    return listFrom(previous, lumvex_core_riff_chunk_get_next(previous.handle), groupId);
}

namespace {

// Size, then data, with the same count; the data lent through `lend` where it takes them.
void setData(lumvex_core_riff_chunk chunk, const void* bytes, std::uint32_t count,
             LentDataFunction lend = nullptr) {
    Lumvex::Core::checkedCall<lumvex_core_riff_chunk_set_data_size>(chunk, count);
    // Any result but 0 from `lend` counts as not taken, and the bytes are then copied. When it
    // returns 0, the caller must keep `bytes` alive and unchanged until the next flush.
    if (lend == nullptr || lend(chunk, bytes, count, 0) != 0) {
        Lumvex::Core::checkedCall<lumvex_core_riff_chunk_set_data>(chunk, bytes, count, 0u);
    }
}

// The first child `id` of `parent` after writing it: replaced or added.
lumvex_core_riff_chunk writeFound(const RIFFChunk& parent, std::uint32_t id, const void* bytes,
                                  std::uint32_t count) {
    // Where several children share the identifier, only the first is rewritten; the others keep
    // their data.
    if (auto child = findChild(parent, id)) {
        setData(child->handle, bytes, count);
        return child->handle;
    }
    return Lumvex::Core::checkedCall<lumvex_core_riff_chunk_add_data_chunk>(parent.handle, id,
                                                                            bytes, count);
}

} // namespace

void replaceData(const RIFFChunk& chunk, const void* bytes, std::uint32_t count) {
    setData(chunk.handle, bytes, count);
}

void writeData(const RIFFChunk& parent, std::uint32_t id, const void* bytes, std::uint32_t count) {
    writeFound(parent, id, bytes, count);
}

void ChunkWriter::write(const RIFFChunk& parent, std::uint32_t id, const void* bytes,
                        std::uint32_t count, LentDataFunction lend) {
    // Entries are keyed by the identifier alone, not by the parent. One writer must therefore
    // serve one list: with a second parent, the same identifier would find the first list's chunk
    // and write there.
    auto known = std::find_if(known_.begin(), known_.end(),
                              [id](const auto& entry) { return entry.first == id; });
    if (known == known_.end()) {
        // The first write of an identifier copies its bytes even when `lend` is given; lending
        // begins with the second write.
        known_.emplace_back(id, writeFound(parent, id, bytes, count));
        return;
    }
    try {
        setData(known->second, bytes, count, lend);
    } catch (const std::runtime_error&) {
        // A removed chunk answers no identifier; any other failure is the write's own.
        if (lumvex_core_riff_chunk_get_id(known->second) == id) {
            throw;
        }
        // Looks the chunk up again or adds it, copying the bytes. If this throws too, the old
        // handle stays stored, so the next write fails on it and comes back here.
        known->second = writeFound(parent, id, bytes, count);
    }
}

std::uint32_t chunkId(const RIFFChunk& chunk) {
    return lumvex_core_riff_chunk_get_id(chunk.handle);
}

std::uint32_t dataSize(const RIFFChunk& chunk) {
    return lumvex_core_riff_chunk_get_data_size(chunk.handle);
}

void readData(const RIFFChunk& chunk, void* buffer, std::uint32_t count) {
    Lumvex::Core::checkedCall<lumvex_core_riff_chunk_get_data>(chunk.handle, buffer, count, 0u);
}

std::vector<std::uint8_t> readAllData(const RIFFChunk& chunk) {
    std::vector<std::uint8_t> bytes(dataSize(chunk));
    // A chunk without data gives an empty vector, and the library is not asked to copy zero bytes.
    if (!bytes.empty()) {
        readData(chunk, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    return bytes;
}

void removeChunk(const RIFFChunk& chunk) {
    // `chunk` and any copy of it still hold the handle afterwards, so they must not be used to
    // read or write.
    Lumvex::Core::checkedCall<lumvex_core_riff_chunk_remove>(chunk.handle);
}

std::shared_ptr<RIFFChunk> requireChild(const RIFFChunk& parent, std::uint32_t id,
                                        const std::string& message) {
    auto child = findChild(parent, id);
    if (!child) {
        // Where the message is empty the record's text names nothing, so the explanation
        // names the chunk and its list.
        failure::throwExplained(std::runtime_error(message),
                                "chunk \"" + riffIdText(id) + "\" not found in list \"" +
                                    riffIdText(lumvex_core_riff_chunk_get_group_id(parent.handle)) +
                                    "\"");
    }
    return child;
}

void readExactChild(const RIFFChunk& parent, std::uint32_t id, void* buffer, std::uint32_t count) {
    auto child = findChild(parent, id);
    // The missing child is tested first, since dataSize needs a chunk. The size must match
    // exactly, so a successful read fills the whole buffer: asked for 40 bytes, a chunk of 8 is
    // refused with "holds 8 bytes, not 40" and the buffer stays untouched.
    if (!child || dataSize(*child) != count) {
        failure::throwExplained(std::runtime_error("getChunkData failed"),
                                "chunk \"" + riffIdText(id) + "\" in list \"" +
                                    riffIdText(lumvex_core_riff_chunk_get_group_id(parent.handle)) +
                                    "\" " +
                                    (child ? "holds " + std::to_string(dataSize(*child)) +
                                                 " bytes, not " + std::to_string(count)
                                           : std::string("is missing")));
    }
    readData(*child, buffer, count);
}

std::uint32_t chunkByteCount(std::size_t count) {
    // Tested before the cast, which would drop the upper bits: 4294967295 passes, while 4294967296
    // would become 0 and the chunk would be written empty.
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("chunk data of " + std::to_string(count) +
                                " bytes exceeds the 32-bit size of a chunk");
    }
    return static_cast<std::uint32_t>(count);
}

} // namespace quellrec::lsf
