#pragma once

// What the chunks of one tree share; internal to the tree library.

#include "corelib/riff_tree.h"

#include <memory>
#include <vector>

namespace riff {

class SpanBuilder;

struct TreeState {
    const Chunk* root = nullptr;
    // Holds the data of chunks that were not copied into memory.
    std::shared_ptr<Source> source;
    // Removed chunks stay allocated so that references to them stay valid.
    std::vector<std::unique_ptr<Chunk>> removed;
    // A chunk was added or removed, or a chunk left in the file was resized,
    // since the tree was last in step with its file.
    bool layoutChanged = true;
    // Where pad bytes that were not zero lie in the file the tree was loaded
    // from: a flush in place writes zeros over them, so that the file holds
    // exactly the tree.
    std::vector<std::uint64_t> strayPads;

    void releaseData(Chunk& chunk);
    void detach(Chunk& chunk);
    void writeData(const Chunk& chunk, Sink& sink) const;
    bool collectChanges(const Chunk& chunk, std::uint64_t offset,
                        std::vector<ChangedRange>& out) const;
    bool collectWrites(const Chunk& chunk, std::uint64_t offset, SpanBuilder& out,
                       std::size_t& nextStrayPad) const;
    // `toSource`: the tree is now in step with a source, from which lent data are read.
    void markSynced(Chunk& chunk, std::uint64_t offset, std::uint32_t inlineLimit, bool toSource);
};

} // namespace riff
