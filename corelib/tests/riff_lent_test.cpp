// Lent data: a whole replacement that the tree reads from the caller's bytes until it is in
// step with a file, and copies wherever it has to change or keep them beyond that.

#include "corelib/riff_file.h"
#include "corelib/riff_tree.h"

#include "corelib/tests/byte_files.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

using riff::makeId;

// Returns an owning vector; whoever lends it to a chunk has to keep it alive as long as the chunk
// reads from it.
std::vector<std::byte> bytesOf(std::string_view text) {
    return toBytes(text);
}

// Starts each test from a tree loaded from a file, in step with it, with "DATA" holding ten
// digits.
class RiffLent : public testing::Test {
protected:
    void SetUp() override {
        riff::Tree original;
        original.root().addText(makeId("HEAD"), "head");
        original.root().addText(makeId("DATA"), "0123456789");
        original.writeFile(dir.file("f.lsf"));
        source = std::make_shared<riff::FileSource>(riff::openFile(dir.file("f.lsf"), O_RDONLY));
        // The limit of 1 MiB is far above both chunks' sizes, so their data is held in memory and
        // not left in the file.
        tree = riff::Tree::load(source, 1 << 20);
    }

    // Searches anew on each call and dereferences the result, so "DATA" must still be in the tree.
    riff::Chunk& data() { return *tree.root().find(makeId("DATA")); }

    quellrec::testsupport::TempDir dir;
    std::shared_ptr<riff::FileSource> source;
    riff::Tree tree;
    // Ten bytes like the original data, so lending them all replaces the whole without changing
    // the layout.
    std::vector<std::byte> caller = bytesOf("abcdefghij");
};

TEST_F(RiffLent, AWholeReplacementIsReadFromTheCallersBytes) {
    data().lend(0, caller);
    EXPECT_TRUE(data().lent());
    EXPECT_EQ(data().text(), "abcdefghij");
    // Not a copy: what the caller's bytes hold is what the tree holds, until it is in step.
    caller[0] = std::byte{'A'};
    EXPECT_EQ(data().text(), "Abcdefghij");
    riff::Tree expected;
    expected.root().addText(makeId("HEAD"), "head");
    expected.root().addText(makeId("DATA"), "Abcdefghij");
    EXPECT_EQ(tree.serialize(), expected.serialize());
    // Written in place like any change.
    const auto ranges = tree.changedRanges();
    ASSERT_TRUE(ranges.has_value());
    // Only "DATA" differs from the file; "HEAD" adds no range.
    ASSERT_EQ(ranges->size(), 1U);
    EXPECT_EQ(std::vector<std::byte>((*ranges)[0].bytes.begin(), (*ranges)[0].bytes.end()),
              bytesOf("Abcdefghij"));
}

TEST_F(RiffLent, InStepWithAFileTheTreeReadsTheFileNotTheCallersBytes) {
    data().lend(0, caller);
    // Taken while the bytes are still lent, and then used as the content of the file that the tree
    // is told to be in step with.
    const std::vector<std::byte> written = tree.serialize();
    const std::filesystem::path next = dir.file("next.lsf");
    writeBytes(next, written);
    tree.markSynced(std::make_shared<riff::FileSource>(riff::openFile(next, O_RDONLY)));
    EXPECT_FALSE(data().lent());
    // Overwrites the ten bytes in place, so a tree still reading them would show "zzzzzzzzzz".
    caller.assign(caller.size(), std::byte{'z'});
    EXPECT_EQ(data().text(), "abcdefghij");
    EXPECT_EQ(tree.serialize(), written);
    EXPECT_FALSE(tree.changed());
}

TEST_F(RiffLent, InStepWithoutAFileTheTreeKeepsACopy) {
    data().lend(0, caller);
    // Without a source there is nothing to read the data back from, so the tree has to take its
    // own copy now.
    tree.markSynced(nullptr);
    EXPECT_FALSE(data().lent());
    caller.assign(caller.size(), std::byte{'z'});
    EXPECT_EQ(data().text(), "abcdefghij");
}

TEST_F(RiffLent, APartOfTheDataIsCopiedAndSoIsEmptyData) {
    // Three bytes at offset 2 replace only "234", so the result mixes old and new bytes and cannot
    // be read from the caller's alone.
    data().lend(2, std::span(caller).first(3));
    EXPECT_FALSE(data().lent());
    caller.assign(caller.size(), std::byte{'z'});
    EXPECT_EQ(data().text(), "01abc56789");

    riff::Chunk& empty = tree.root().addData(makeId("NONE"));
    // Zero bytes do cover the whole of an empty chunk, yet there is nothing to lend.
    empty.lend(0, {});
    EXPECT_FALSE(empty.lent());
}

TEST_F(RiffLent, AnyLaterChangeTakesACopyFirst) {
    // The lambdas capture nothing, which lets them convert to a plain function pointer.
    struct Case {
        const char* what;
        void (*change)(riff::Chunk&);
        std::string expected;
    };
    // The longer size needs a string with an explicit length, because its two added bytes are
    // zeros.
    const Case cases[] = {
        {"a partial write", [](riff::Chunk& c) { c.write(1, bytesOf("XY")); }, "aXYdefghij"},
        {"a longer size", [](riff::Chunk& c) { c.resize(12); }, std::string("abcdefghij\0\0", 12)},
        {"a shorter size", [](riff::Chunk& c) { c.resize(3); }, "abc"},
        {"a whole write", [](riff::Chunk& c) { c.write(0, bytesOf("0000000000")); }, "0000000000"},
        {"another length", [](riff::Chunk& c) { c.assign(bytesOf("xyz")); }, "xyz"},
    };
    for (const Case& c : cases) {
        // A fresh tree for each case, so that one change does not carry over to the next; the
        // shared source is only read.
        riff::Tree edited = riff::Tree::load(source, 1 << 20);
        riff::Chunk& chunk = *edited.root().find(makeId("DATA"));
        std::vector<std::byte> lentBytes = bytesOf("abcdefghij");
        chunk.lend(0, lentBytes);
        c.change(chunk);
        EXPECT_FALSE(chunk.lent()) << c.what;
        // Done after the change: the expected text can survive this only if the chunk copied the
        // bytes first.
        lentBytes.assign(lentBytes.size(), std::byte{'z'});
        EXPECT_EQ(chunk.text(), c.expected) << c.what;
    }
}

TEST_F(RiffLent, ARemovedChunkLetsGoOfThem) {
    // Kept as a reference because a search would no longer find the chunk once it is removed,
    // while the chunk itself stays usable.
    riff::Chunk& chunk = data();
    chunk.lend(0, caller);
    chunk.remove();
    EXPECT_FALSE(chunk.lent());
}

} // namespace
