/*
 * Holds the RIFF builder and the layout reader against each other and against the core library.
 * Sound bytes come from the builder, damaged ones from small helpers that write whatever size they
 * are told. Both kinds go through parseRiffLayout and then, by way of a temporary file, through
 * the core library, and the two must agree on what opens.
 */
#include "lsf/riff.h"
#include "lsf/riff_builder.h"
#include "lsf/riff_layout.h"
#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/temp_dir.h"

#include <lumvex/core_riff.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace quellrec::lsf;
using Bytes = std::vector<std::uint8_t>;

// RIFF stores numbers with the low byte first: 40 becomes 28 00 00 00 in hex.
void appendWord(Bytes& bytes, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
}

// The size is written as given and not checked against the data, which lets the damaged cases
// claim too much or too little. No pad follows odd data.
Bytes chunk(std::uint32_t id, std::uint32_t size, const Bytes& data = {}) {
    Bytes bytes;
    appendWord(bytes, id);
    appendWord(bytes, size);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// A root list around `content`, its size counting exactly that.
Bytes root(const Bytes& content) {
    // The group identifier counts towards the list's size, so empty content gives size 4 and 12
    // bytes in all.
    Bytes data;
    appendWord(data, riffId("LSF "));
    data.insert(data.end(), content.begin(), content.end());
    return chunk(riffId("RIFF"), static_cast<std::uint32_t>(data.size()), data);
}

// Whether the core library opens the bytes as a file.
bool coreOpens(const Bytes& bytes) {
    const quellrec::testsupport::TempDir dir;
    const std::string path = dir.file("layout.lsf").string();
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the library opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    lumvex_core_riff_object object = 0;
    if (lumvex_core_riff_open_file(path.c_str(), 1, &object) != 0) {
        return false;
    }
    lumvex_core_riff_close(object);
    return true;
}

TEST(RiffLayout, BuiltListsReadBackWithTheirPadsAndTheCoreLibraryOpensThem) {
    RiffListBuilder built(riffId("LSF "));
    // The new list is filled through the returned reference, and the order of the calls is the
    // order of the chunks.
    RiffListBuilder& inst = built.addList(riffId("INST"));
    inst.addText(riffId("TIMS"), "odd");
    inst.addList(riffId("SRC ")).addValue(riffId("NUM "), std::uint32_t{7});
    built.addData(riffId("DATA"), Bytes{1, 2});
    const Bytes bytes = built.bytes();

    // "TIMS": 8 + 3 + pad; "SRC ": 12 + 8 + 4; "INST": 12 + 12 + 24.
    EXPECT_EQ(bytes.size(), 12u + 48u + 10u);
    // Root header 12, "INST" header 12, "TIMS" header 8 and 3 bytes of text put the pad at offset
    // 35.
    EXPECT_EQ(bytes[12 + 12 + 8 + 3], 0) << "the pad after odd data";
    const ChunkLayout layout = parseRiffLayout(bytes);
    EXPECT_TRUE(layout.isList);
    EXPECT_EQ(layout.group, riffId("LSF "));
    // A size leaves out the 8 bytes of identifier and size itself: 70 - 8 = 62.
    EXPECT_EQ(layout.size, bytes.size() - 8);
    ASSERT_EQ(layout.children.size(), 2u);
    const ChunkLayout& instLayout = layout.children[0];
    EXPECT_EQ(instLayout.group, riffId("INST"));
    // Group identifier 4, "TIMS" with its pad 12, "SRC " 24.
    EXPECT_EQ(instLayout.size, 40u);
    ASSERT_EQ(instLayout.children.size(), 2u);
    EXPECT_EQ(instLayout.children[0].id, riffId("TIMS"));
    // The pad takes up a byte in the parent but is not part of the chunk's own size.
    EXPECT_EQ(instLayout.children[0].size, 3u);
    EXPECT_EQ(instLayout.children[1].children.at(0).size, 4u);
    EXPECT_EQ(layout.children[1].id, riffId("DATA"));
    EXPECT_FALSE(layout.children[1].isList);
    // Where each chunk's data lies: after the pad of "TIMS", the data of
    // "NUM " and of the root's "DATA" hold what was written.
    EXPECT_EQ(instLayout.dataOffset, 20u);
    // A list's data starts at its group identifier, 12 + 8 = 20, and the first child's data after
    // that identifier and its own header, 24 + 8 = 32.
    EXPECT_EQ(instLayout.children[0].dataOffset, 32u);
    const ChunkLayout& number = instLayout.children[1].children.at(0);
    EXPECT_EQ(bytes[number.dataOffset], 7);
    EXPECT_EQ(layout.children[1].dataOffset, bytes.size() - 2);
    EXPECT_EQ(bytes[layout.children[1].dataOffset + 1], 2);
    EXPECT_TRUE(coreOpens(bytes));
}

// Each fault the layout check names is one the core library refuses too.
TEST(RiffLayout, DamagedBytesGiveTheirReasonAndTheCoreLibraryRefusesThemAlike) {
    Bytes deep = chunk(riffId("RIFF"), 4, {'D', 'E', 'E', 'P'});
    // Wraps the innermost list 63 times, giving 64 nested lists. Inside root() the innermost is
    // the 65th, and as each level adds 12 bytes its header lies at 64 * 12 = 768.
    for (int level = 0; level < 63; ++level) {
        Bytes data{'D', 'E', 'E', 'P'};
        data.insert(data.end(), deep.begin(), deep.end());
        deep = chunk(riffId("RIFF"), static_cast<std::uint32_t>(data.size()), data);
    }
    Bytes tail = root({});
    // The root still declares 4 bytes of data, so these two lie outside it.
    tail.insert(tail.end(), {0, 0});
    const struct {
        const char* name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"empty", {}, "the file is shorter than a list header (0 bytes)"},
        {"no list", chunk(riffId("DATA"), 4, {'L', 'S', 'F', ' '}),
         "the file does not start with a \"RIFF\" list"},
        {"root without group", chunk(riffId("RIFF"), 2, {'L', 'S', 'F', ' '}),
         "the root list is shorter than its group identifier"},
        {"root past the end", chunk(riffId("RIFF"), 40, {'L', 'S', 'F', ' '}),
         "the root list's size (40) runs past the end of the file (12 bytes)"},
        {"bytes after the root", tail, "2 bytes follow the root list"},
        {"short header", root({'A', 'B', 'C', 'D'}),
         "a chunk header at offset 12 runs past the end of its list"},
        {"chunk past its list", root(chunk(riffId("ABCD"), 9, {1})),
         "chunk \"ABCD\" at offset 12 of size 9 runs past the end of its list"},
        {"list without group", root(chunk(riffId("RIFF"), 2, {0, 0})),
         "the list at offset 12 is shorter than its group identifier"},
        {"too deep", root(deep), "lists nest more than 64 deep at offset 768"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseRiffLayout(c.bytes);
            // Does not leave the test, so the core library is still asked about the same bytes.
            ADD_FAILURE() << "accepted";
        } catch (const RiffLayoutError& e) {
            EXPECT_EQ(e.what(), c.reason);
        }
        EXPECT_FALSE(coreOpens(c.bytes));
    }
    // One level less is accepted by both.
    const Bytes deepest(deep.begin() + 12, deep.end());
    // Cutting off the first 12 bytes removed the outermost header. The 63 lists left and the new
    // root make 64, the deepest nesting allowed.
    EXPECT_NO_THROW(parseRiffLayout(root(deepest)));
    EXPECT_TRUE(coreOpens(root(deepest)));
}

TEST(RiffLayout, IdentifiersShowTheirCharactersOrAQuestionMark) {
    EXPECT_EQ(printableIdText(riffId("SRC ")), "SRC ");
    // The lowest byte is the first character: 01, 61, 62, 7f. The two that cannot be printed
    // become question marks.
    EXPECT_EQ(printableIdText(0x7f626101u), "?ab?");
}

} // namespace
