// Reading and checking a tree: every size must stay within its list and the
// file, lists nest at most maxListDepth deep, and nothing follows the root.

#include "corelib/riff_file.h"
#include "corelib/riff_tree.h"
#include "corelib/riff_tree_state.h"

#include <algorithm>
#include <limits>
#include <string>

#include <fcntl.h>

namespace riff {
namespace {

constexpr std::size_t windowSize = 64 * 1024;

// The lowest byte comes first in the file: the bytes 04 01 00 00 give 260. Building the value byte
// by byte makes this independent of the machine's byte order.
std::uint32_t getWord(const std::byte* in) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | std::to_integer<std::uint32_t>(in[i]);
    }
    return value;
}

// Reads the source through a window so that headers and small chunks lying
// close together cost one read.
class WindowReader {
public:
    explicit WindowReader(const Source& source) : source_(source), size_(source.size()) {}

    std::uint64_t size() const { return size_; }

    // Copies `out.size()` bytes from `offset` on; the caller has checked the range.
    void read(std::uint64_t offset, std::span<std::byte> out) {
        // A read larger than the window goes directly into the caller's memory and leaves the
        // window as it was.
        if (out.size() > windowSize) {
            source_.read(offset, out);
            return;
        }
        // The window is filled anew from the wanted offset unless it holds the whole range. With
        // bytes 0 to 65535 in it, a read of 8 bytes at 65530 would end at 65538, so the window
        // moves to 65530. It starts out empty, so the first read that is not empty fills it.
        if (offset < start_ || offset + out.size() > start_ + window_.size()) {
            auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(windowSize, size_ - offset));
            window_.resize(count);
            source_.read(offset, window_);
            start_ = offset;
        }
        std::copy_n(window_.begin() + static_cast<std::ptrdiff_t>(offset - start_), out.size(),
                    out.begin());
    }

private:
    const Source& source_;
    std::uint64_t size_;
    std::uint64_t start_ = 0;
    std::vector<std::byte> window_;
};

std::string at(std::uint64_t offset) {
    return " at offset " + std::to_string(offset);
}

} // namespace

class Parser {
public:
    // The chunks keep a pointer to `state`, so it must outlive them at the same address; the
    // source is used only during parsing.
    Parser(const Source& source, TreeState& state, std::uint32_t inlineLimit)
        : reader_(source), state_(state), inlineLimit_(inlineLimit) {}

    std::unique_ptr<Chunk> parseRoot() {
        std::uint64_t fileSize = reader_.size();
        if (fileSize < listHeaderSize) {
            throw FormatError("the file is shorter than a list header (" +
                              std::to_string(fileSize) + " bytes)");
        }
        std::byte header[listHeaderSize];
        reader_.read(0, header);
        if (getWord(header) != listId) {
            throw FormatError("the file does not start with a \"RIFF\" list");
        }
        std::uint32_t size = getWord(header + 4);
        if (size < 4) {
            throw FormatError("the root list is shorter than its group identifier");
        }
        // Added in 64 bits, since a size near 4 GiB plus the header would wrap in 32.
        std::uint64_t end = chunkHeaderSize + std::uint64_t{size};
        if (end > fileSize) {
            throw FormatError("the root list's size (" + std::to_string(size) +
                              ") runs past the end of the file (" + std::to_string(fileSize) +
                              " bytes)");
        }
        if (end + (size & 1) < fileSize) {
            throw FormatError(std::to_string(fileSize - end - (size & 1)) +
                              " bytes follow the root list");
        }
        std::unique_ptr<Chunk> root(new Chunk(&state_, nullptr, listId, getWord(header + 8)));
        root->syncedOffset_ = 0;
        // The root has no parent and starts at offset 0; its own list counts as depth 1.
        state_.root = root.get();
        parseChildren(*root, listHeaderSize, end, 1);
        return root;
    }

private:
    void parseChildren(Chunk& list, std::uint64_t begin, std::uint64_t end, unsigned depth) {
        std::uint64_t offset = begin;
        while (offset < end) {
            // Chunks with their pads take an even number of bytes, so a list of odd size ends in a
            // single byte that is no header, and it is refused here.
            if (end - offset < chunkHeaderSize) {
                throw FormatError("a chunk header" + at(offset) + " runs past the end of its list");
            }
            std::byte header[listHeaderSize];
            reader_.read(offset, std::span(header, chunkHeaderSize));
            Id id = getWord(header);
            std::uint32_t size = getWord(header + 4);
            std::uint64_t dataEnd = offset + chunkHeaderSize + size;
            // The pad byte must lie in the list too. A chunk of size 5 at offset 12 has its data
            // end at 25 and needs the list to reach 26.
            if (dataEnd + (size & 1) > end) {
                throw FormatError("chunk \"" + idText(id) + "\"" + at(offset) + " of size " +
                                  std::to_string(size) + " runs past the end of its list");
            }
            std::unique_ptr<Chunk> chunk;
            if (id == listId) {
                if (size < 4) {
                    throw FormatError("the list" + at(offset) +
                                      " is shorter than its group identifier");
                }
                // Each nested list is one more recursive call, so this also bounds the stack that
                // a file can make the parser use. It is tested before the call goes down.
                if (depth + 1 > maxListDepth) {
                    throw FormatError("lists nest more than " + std::to_string(maxListDepth) +
                                      " deep" + at(offset));
                }
                reader_.read(offset + chunkHeaderSize, std::span(header + chunkHeaderSize, 4));
                chunk.reset(new Chunk(&state_, &list, listId, getWord(header + chunkHeaderSize)));
                parseChildren(*chunk, offset + listHeaderSize, dataEnd, depth + 1);
            } else {
                chunk.reset(new Chunk(&state_, &list, id, 0));
                chunk->size_ = size;
                // A large chunk keeps only its place in the source, which is why the tree must
                // hold on to that source after parsing.
                if (size > inlineLimit_) {
                    chunk->backed_ = true;
                    chunk->sourceOffset_ = offset + chunkHeaderSize;
                } else {
                    chunk->owned_.resize(size);
                    reader_.read(offset + chunkHeaderSize, chunk->owned_);
                }
                if (size % 2 != 0) {
                    std::byte pad{};
                    reader_.read(dataEnd, std::span(&pad, 1));
                    if (pad != std::byte{0}) {
                        // Only the position is noted and the file is still accepted. Chunks are
                        // visited in file order, so the positions come out ascending, which
                        // TreeState::collectWrites() relies on.
                        state_.strayPads.push_back(dataEnd);
                    }
                }
            }
            // Offset and size as they are in the file: a later flush compares the tree with them
            // to see whether it can write in place.
            chunk->syncedOffset_ = offset;
            chunk->syncedSize_ = chunk->size_;
            chunk->index_ = list.children_.size();
            list.children_.push_back(std::move(chunk));
            offset = dataEnd + (size & 1);
        }
        // The children tile the list exactly, so its size needs no summing up.
        list.size_ = end - begin + 4;
        // For a root with one chunk of 5 bytes, `begin` is 12 and `end` 26, so the size is 26 - 12
        // + 4 = 18: the group identifier, the header, the data and the pad.
        list.syncedSize_ = list.size_;
    }

    WindowReader reader_;
    TreeState& state_;
    std::uint32_t inlineLimit_;
};

namespace {

// A view of caller-owned bytes, used only while parsing them.
class MemorySource : public Source {
public:
    explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    void read(std::uint64_t offset, std::span<std::byte> out) const override {
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    }

private:
    std::span<const std::byte> bytes_;
};

} // namespace

// The state is allocated on its own, so the chunks' pointers to it stay right when the tree is
// moved. The source is handed over only after parsing succeeded.
Tree Tree::load(std::shared_ptr<Source> source, std::uint32_t inlineLimit) {
    auto state = std::make_unique<TreeState>();
    std::unique_ptr<Chunk> root = Parser(*source, *state, inlineLimit).parseRoot();
    state->source = std::move(source);
    state->layoutChanged = false;
    return Tree(std::move(state), std::move(root));
}

Tree Tree::parse(std::span<const std::byte> bytes) {
    auto state = std::make_unique<TreeState>();
    MemorySource source(bytes);
    // No 32-bit size exceeds this limit, so every data chunk is copied into memory and nothing
    // refers to the caller's bytes or the local source after the return.
    std::unique_ptr<Chunk> root =
        Parser(source, *state, std::numeric_limits<std::uint32_t>::max()).parseRoot();
    state->layoutChanged = false;
    return Tree(std::move(state), std::move(root));
}

Tree Tree::readFile(const std::filesystem::path& path) {
    auto source = std::make_shared<FileSource>(openFile(path, O_RDONLY));
    Tree tree = load(source, std::numeric_limits<std::uint32_t>::max());
    // Everything is in memory now; the file need not stay open.
    tree.state_->source.reset();
    return tree;
}

} // namespace riff
