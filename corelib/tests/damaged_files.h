/*
 * Builds byte vectors for the tests: one small valid tree, lists nested to a chosen depth, and a
 * table of inputs that parsing has to refuse. Wrong headers are spelled out by hand through a
 * chained byte builder, since the tree itself would keep sizes and pads right. The valid and
 * nested bytes come from serializing a real tree, so they follow the layout the tree writes.
 */
#pragma once

// Byte sequences that are not a valid tree, each with what is wrong with it.

#include "corelib/riff_tree.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct DamagedFile {
    // Becomes part of a generated test name, so gtest needs it unique, non-empty and free of
    // spaces and punctuation.
    std::string name;
    std::vector<std::byte> bytes;
};

// Test names show the case, not the struct's bytes.
inline void PrintTo(const DamagedFile& c, std::ostream* os) {
    *os << c.name;
}

class Bytes {
public:
    Bytes& text(std::string_view s) {
        for (char c : s) {
            bytes_.push_back(static_cast<std::byte>(c));
        }
        return *this;
    }
    // Least significant byte first whatever the host's order: word(4) appends 04 00 00 00.
    Bytes& word(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes_.push_back(static_cast<std::byte>(value >> (8 * i)));
        }
        return *this;
    }
    Bytes& zeros(std::size_t count) {
        bytes_.insert(bytes_.end(), count, std::byte{0});
        return *this;
    }
    Bytes& append(const std::vector<std::byte>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    // Returns a copy, so the bytes outlive the temporary builder that a chain of calls starts
    // from.
    std::vector<std::byte> take() const { return bytes_; }

private:
    std::vector<std::byte> bytes_;
};

// Lists nested `depth` deep, the root being the first.
inline std::vector<std::byte> nestedLists(unsigned depth) {
    riff::Tree tree;
    riff::Chunk* list = &tree.root();
    // Starts at 1 because the root is already the first level: a depth of 3 adds two lists.
    for (unsigned level = 1; level < depth; ++level) {
        list = &list->addList(riff::makeId("NEST"));
    }
    list->addText(riff::makeId("LEAF"), "x");
    return tree.serialize();
}

// 52 bytes: root header 12, "ABCD" 8 + 3 + 1 pad, list header 12, "SACU" 8 + 8. The odd length
// gives tests a pad byte to work on.
inline std::vector<std::byte> validFile() {
    riff::Tree tree;
    tree.root().addText(riff::makeId("ABCD"), "odd");
    tree.root().addList(riff::makeId("INST")).addText(riff::makeId("SACU"), "12345678");
    return tree.serialize();
}

inline std::vector<DamagedFile> damagedFiles() {
    std::vector<std::byte> valid = validFile();
    // 49 bytes are left while the root's size field still says 44, which with its 8 header bytes
    // needs 52.
    std::vector<std::byte> truncated(valid.begin(), valid.end() - 3);
    // A size counts what follows the 8-byte header, so a bare list has size 4 for its group.
    // "PadPastList" says 15 = 4 + 8 + 3, which leaves the pad outside the list.
    return {
        {"Empty", {}},
        {"ShorterThanListHeader", Bytes().text("RIFF").word(4).text("LSF").take()},
        {"RootNotRiff", Bytes().text("LIST").word(4).text("LSF ").take()},
        {"RootIsDataChunk", Bytes().text("DATA").word(4).text("LSF ").take()},
        {"RootShorterThanGroup", Bytes().text("RIFF").word(2).text("LS").zeros(2).take()},
        {"RootSizePastFile", Bytes().text("RIFF").word(100).text("LSF ").take()},
        {"Truncated", truncated},
        {"TrailingByte", Bytes().append(valid).zeros(1).take()},
        {"SecondRoot", Bytes().append(valid).append(valid).take()},
        {"ChildPastFile",
         Bytes().text("RIFF").word(16).text("LSF ").text("DATA").word(1000).zeros(4).take()},
        {"ChildSizeOverflows",
         Bytes().text("RIFF").word(16).text("LSF ").text("DATA").word(0xffffffff).zeros(4).take()},
        {"ChildPastParentList",
         // The inner list claims 12 bytes but its child needs 16; the file goes on.
         Bytes()
             .text("RIFF")
             .word(36)
             .text("LSF ")
             .text("RIFF")
             .word(12)
             .text("INST")
             .text("SACU")
             .word(8)
             .zeros(8)
             .zeros(4)
             .take()},
        {"PartialHeaderAtEnd", Bytes().text("RIFF").word(8).text("LSF ").text("ABCD").take()},
        {"PadPastList", Bytes()
                            .text("RIFF")
                            .word(15)
                            .text("LSF ")
                            .text("ABCD")
                            .word(3)
                            .text("xyz")
                            .zeros(1)
                            .take()},
        {"InnerListShorterThanGroup",
         Bytes().text("RIFF").word(14).text("LSF ").text("RIFF").word(2).text("IN").take()},
        {"Nested65Deep", nestedLists(65)},
    };
}
