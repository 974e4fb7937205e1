/*
 * Turns the bytes of a file into a tree of ChunkLayout values and stops with an error at the first
 * rule they break. root() checks the outer list against the file's length, and readChildren() then
 * walks the chunks of a list one after another, calling itself for each nested list. Sizes are
 * checked before the bytes they cover are read, which is what lets word() read without a bounds
 * check of its own. Offsets are 64-bit, so adding a header to a 32-bit size cannot wrap.
 */
#include "lsf/riff_layout.h"

#include "lsf/riff.h"

#include <string>

namespace quellrec::lsf {

namespace {

constexpr std::uint64_t chunkHeaderSize = 8;
constexpr std::uint64_t listHeaderSize = 12;
constexpr unsigned maxListDepth = 64;

std::string at(std::uint64_t offset) {
    return " at offset " + std::to_string(offset);
}

class LayoutReader {
public:
    explicit LayoutReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    ChunkLayout root() const {
        const std::uint64_t fileSize = bytes_.size();
        if (fileSize < listHeaderSize) {
            throw RiffLayoutError("the file is shorter than a list header (" +
                                  std::to_string(fileSize) + " bytes)");
        }
        if (word(0) != listChunkId) {
            throw RiffLayoutError("the file does not start with a \"RIFF\" list");
        }
        const std::uint32_t size = word(4);
        if (size < 4) {
            throw RiffLayoutError("the root list is shorter than its group identifier");
        }
        const std::uint64_t end = chunkHeaderSize + std::uint64_t{size};
        if (end > fileSize) {
            throw RiffLayoutError("the root list's size (" + std::to_string(size) +
                                  ") runs past the end of the file (" + std::to_string(fileSize) +
                                  " bytes)");
        }
        // An odd-sized root may end with or without its pad byte: with size 5 the data ends at 13,
        // and files of 13 and 14 bytes both pass, while 15 bytes are refused.
        if (end + (size & 1) < fileSize) {
            throw RiffLayoutError(std::to_string(fileSize - end - (size & 1)) +
                                  " bytes follow the root list");
        }
        ChunkLayout root{listChunkId, word(8), size, true, {}, chunkHeaderSize};
        readChildren(root, listHeaderSize, end, 1);
        return root;
    }

private:
    // Takes the lowest byte first, so the bytes 04 01 00 00 give 0x104. The caller must have made
    // sure that four bytes follow the offset.
    std::uint32_t word(std::uint64_t offset) const {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = value << 8 | bytes_[offset + static_cast<std::uint64_t>(i)];
        }
        return value;
    }

    // Appends the chunks found between begin and end to the list. The depth is that of the list
    // being read, 1 for the root.
    void readChildren(ChunkLayout& list, std::uint64_t begin, std::uint64_t end,
                      unsigned depth) const {
        std::uint64_t offset = begin;
        while (offset < end) {
            if (end - offset < chunkHeaderSize) {
                throw RiffLayoutError("a chunk header" + at(offset) +
                                      " runs past the end of its list");
            }
            ChunkLayout chunk{word(offset), 0,  word(offset + 4),
                              false,        {}, offset + chunkHeaderSize};
            const std::uint64_t dataEnd = offset + chunkHeaderSize + chunk.size;
            // Unlike the root's, a child's pad must lie inside its list. A 3-byte chunk at offset
            // 12 has its data end at 23, so the list must reach 24, where the next chunk starts.
            if (dataEnd + (chunk.size & 1) > end) {
                throw RiffLayoutError("chunk \"" + printableIdText(chunk.id) + "\"" + at(offset) +
                                      " of size " + std::to_string(chunk.size) +
                                      " runs past the end of its list");
            }
            if (chunk.id == listChunkId) {
                if (chunk.size < 4) {
                    throw RiffLayoutError("the list" + at(offset) +
                                          " is shorter than its group identifier");
                }
                // A list at depth 64 is still read and one inside it is refused, which also bounds
                // the recursion on a damaged file.
                if (depth + 1 > maxListDepth) {
                    throw RiffLayoutError("lists nest more than " + std::to_string(maxListDepth) +
                                          " deep" + at(offset));
                }
                chunk.isList = true;
                chunk.group = word(offset + chunkHeaderSize);
                readChildren(chunk, offset + listHeaderSize, dataEnd, depth + 1);
            }
            const std::uint64_t next = dataEnd + (chunk.size & 1);
            list.children.push_back(std::move(chunk));
            offset = next;
        }
    }

    std::span<const std::uint8_t> bytes_;
};

} // namespace

std::string printableIdText(std::uint32_t id) {
    std::string text(4, '?');
    // The first character is the lowest byte, as in the file.
    for (std::size_t i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(id >> (8 * i));
        if (c >= 0x20 && c < 0x7f) {
            text[i] = static_cast<char>(c);
        }
    }
    return text;
}

ChunkLayout parseRiffLayout(std::span<const std::uint8_t> bytes) {
    return LayoutReader(bytes).root();
}

} // namespace quellrec::lsf
