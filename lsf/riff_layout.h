#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quellrec::lsf {

// The chunk tree of a RIFF file held in memory, read straight from its bytes
// without the core library: for tools that show a file as it is stored and
// say why a damaged one cannot be read.

// One chunk: its identifier, and for a list its group and its children. The
// size is the one its header gives (for a list, the group word and its
// children with their pads).
struct ChunkLayout {
    std::uint32_t id = 0;
    std::uint32_t group = 0; // lists only
    std::uint32_t size = 0;
    bool isList = false;
    std::vector<ChunkLayout> children;
    // Where the chunk's data begins in the file (for a list, its group word).
    std::uint64_t dataOffset = 0;
};

// Bytes that do not hold a valid tree.
class RiffLayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks the layout as the core library does when it opens a file: every
// size within its list and the file, lists nested at most 64 deep (the root
// the first), nothing after the root. Throws RiffLayoutError with the reason.
ChunkLayout parseRiffLayout(std::span<const std::uint8_t> bytes);

// The four characters of an identifier, '?' for any that does not print.
std::string printableIdText(std::uint32_t id);

} // namespace quellrec::lsf
