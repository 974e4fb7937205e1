/*
 * Drives the RIFF calls of the lumvex C interface against a separate model, riff::Tree, and checks
 * that both end in the same file. The fixture writes a sample tree to disk and opens it through
 * the library. A test then makes the same edit twice, once through library handles and once on the
 * model, flushes, and compares the file with the model's serialized bytes and with a freshly
 * opened object. Inode numbers show whether a flush wrote into the existing file or put a new one
 * in its place. Further tests cover open modes, refused arguments, stale handles and damaged
 * files.
 */
#include <lumvex/core_riff.h>

#include "corelib/riff_tree.h"

#include "corelib/tests/byte_files.h"
#include "corelib/tests/damaged_files.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

using riff::makeId;

// Larger than what the library keeps in memory, so it is read from the file.
const std::string bigData = [] {
    // The extra byte makes the size 204801, an odd number, so this chunk is followed by a pad byte
    // in the file.
    std::string text(200 * 1024 + 1, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Neighbouring bytes differ, so a read or write that is off by one position shows up in a
        // comparison.
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}();

// The tests address these chunks by child index, so their order and sizes matter. {0} is "TIMS"
// with 35 bytes, {1} the "INST" list, {1, 0} "SACU" with 24 bytes, {1, 1} the "SRC " list, {1, 1,
// 1} the large "DATA", {1, 1, 2} "ODD " with 3 bytes and {2} the "AWG " list. Adding or reordering
// chunks here means going through the index paths, offsets and pad counts below.
riff::Tree sampleTree() {
    riff::Tree tree;
    tree.root().addText(makeId("TIMS"), "2026-12-31T05:00:00.123456789+01:00");
    riff::Chunk& inst = tree.root().addList(makeId("INST"));
    inst.addText(makeId("SACU"), std::string(24, 's'));
    riff::Chunk& src = inst.addList(makeId("SRC "));
    src.addValue(makeId("NUM "), std::uint32_t{1});
    src.addText(makeId("DATA"), bigData);
    src.addText(makeId("ODD "), "odd");
    tree.root().addList(makeId("AWG ")).addText(makeId("INIS"), "[a]\nk=v\n");
    return tree;
}

// Tells an in-place write from a replacement: writing into the file keeps its inode, while a new
// file put under the same name, made while the old one still exists, has another.
ino_t inodeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_ino;
}

// Reads the whole chunk in one call. For an empty chunk the vector's pointer may be null, so the
// library has to accept a null buffer when the count is 0; the "EMPT" chunk added further down
// takes this path.
std::vector<std::byte> dataOf(lumvex_core_riff_chunk chunk) {
    std::vector<std::byte> data(lumvex_core_riff_chunk_get_data_size(chunk));
    EXPECT_EQ(
        lumvex_core_riff_chunk_get_data(chunk, data.data(), static_cast<uint32_t>(data.size()), 0),
        0);
    return data;
}

// Walks the library's tree beside the model and compares everything.
void expectSameTree(lumvex_core_riff_chunk list, const riff::Chunk& expected) {
    // The root goes through this check too, so the library must report listId for it although the
    // file itself begins with "RIFF".
    ASSERT_EQ(lumvex_core_riff_chunk_get_id(list), riff::listId);
    ASSERT_EQ(lumvex_core_riff_chunk_get_group_id(list), expected.groupId());
    // The walk follows the next links, and each handle is also compared with the one found by
    // index, so both ways through the tree must give the same handle.
    lumvex_core_riff_chunk chunk = lumvex_core_riff_chunk_get_child(list, 0);
    for (std::size_t i = 0; i < expected.childCount(); ++i) {
        const riff::Chunk& want = *expected.child(i);
        ASSERT_NE(chunk, 0U) << "child " << i << " missing";
        EXPECT_EQ(lumvex_core_riff_chunk_get_child(list, static_cast<uint32_t>(i)), chunk);
        ASSERT_EQ(lumvex_core_riff_chunk_get_id(chunk), want.id());
        if (want.isList()) {
            // A failed ASSERT in the nested call ends only that call; the loop here goes on with
            // the next sibling.
            expectSameTree(chunk, want);
        } else {
            EXPECT_EQ(dataOf(chunk), want.bytes()) << riff::idText(want.id());
        }
        chunk = lumvex_core_riff_chunk_get_next(chunk);
    }
    // After the last expected child the next link must be 0. This also covers an empty list, where
    // the first lookup already gives 0.
    EXPECT_EQ(chunk, 0U) << "more children than expected";
}

// File offsets of the pad bytes below `list`, whose header lies at `offset`.
void padOffsets(const riff::Chunk& list, std::uint64_t offset, std::vector<std::uint64_t>& out) {
    // From here on the offset is that of the next child's header. In the sample tree the first pad
    // follows "TIMS": 12 bytes of root header, 8 of chunk header and 35 of data put it at offset
    // 55.
    offset += riff::listHeaderSize;
    for (const riff::Chunk* c = list.child(0); c != nullptr; c = c->next()) {
        if (c->isList()) {
            // The recursion takes the offset by value, so the nested walk does not move this one;
            // the step below then skips the nested list as a whole.
            padOffsets(*c, offset, out);
        } else if (c->size() % 2 != 0) {
            out.push_back(offset + riff::chunkHeaderSize + c->size());
        }
        // The pad byte is not part of the chunk's own size, so it is added separately to reach the
        // next header.
        offset += riff::chunkHeaderSize + c->size() + c->size() % 2;
    }
}

class CoreRiff : public testing::Test {
protected:
    void SetUp() override {
        // The model has to be written before the library opens the path, since mode 1 refuses a
        // missing file.
        expected = sampleTree();
        expected.writeFile(path);
        ASSERT_EQ(lumvex_core_riff_open_file(path.c_str(), 1, &object), 0);
        root = lumvex_core_riff_object_get_root_chunk(object);
        ASSERT_NE(root, 0U);
    }
    void TearDown() override {
        // Tests that close the object themselves set it to 0 so that it is not closed a second
        // time here. It is also still 0 when the open in SetUp failed.
        if (object != 0) {
            EXPECT_EQ(lumvex_core_riff_close(object), 0);
        }
    }

    // The chunk at a path of child indexes below the root.
    lumvex_core_riff_chunk at(std::initializer_list<uint32_t> indexes) const {
        // A path that leads nowhere ends as 0, because asking handle 0 for a child gives 0 again.
        // Indexes count the children as they are at the moment of the call, so after a removal the
        // same path can give another chunk.
        lumvex_core_riff_chunk chunk = root;
        for (uint32_t index : indexes) {
            chunk = lumvex_core_riff_chunk_get_child(chunk, index);
        }
        return chunk;
    }

    void setData(lumvex_core_riff_chunk chunk, std::string_view text) {
        auto count = static_cast<uint32_t>(text.size());
        // The size has to be set first: set_data refuses a range beyond the current size and does
        // not grow the chunk.
        ASSERT_EQ(lumvex_core_riff_chunk_set_data_size(chunk, count), 0);
        ASSERT_EQ(lumvex_core_riff_chunk_set_data(chunk, text.data(), count, 0), 0);
    }

    void expectFileHoldsExpected() {
        // The byte comparison covers headers, pads and file length, which a walk through the tree
        // would not show.
        EXPECT_EQ(readBytes(path), expected.serialize());
        lumvex_core_riff_object reopened = 0;
        // A second object is used, so the check depends on the file alone and also works after the
        // fixture's object has been closed.
        ASSERT_EQ(lumvex_core_riff_open_file(path.c_str(), 1, &reopened), 0);
        expectSameTree(lumvex_core_riff_object_get_root_chunk(reopened), expected.root());
        EXPECT_EQ(lumvex_core_riff_close(reopened), 0);
    }

    quellrec::testsupport::TempDir dir;
    // Initialized from dir, so it must stay declared after it.
    std::filesystem::path path = dir.file("file.lsf");
    riff::Tree expected;
    lumvex_core_riff_object object = 0;
    lumvex_core_riff_chunk root = 0;
};

TEST_F(CoreRiff, ReadsTheTreeAsWritten) {
    expectSameTree(root, expected.root());
    lumvex_core_riff_chunk data = at({1, 1, 1});
    EXPECT_EQ(lumvex_core_riff_chunk_get_data_size(data), bigData.size());
    char piece[3];
    // Reads the last three bytes: offset 204798 plus 3 ends exactly at the size of 204801. By the
    // pattern they are "wxy", since 204798 leaves 22 when divided by 26.
    ASSERT_EQ(lumvex_core_riff_chunk_get_data(data, piece, 3, 200 * 1024 - 2), 0);
    EXPECT_EQ(std::string(piece, 3), bigData.substr(200 * 1024 - 2));
}

TEST_F(CoreRiff, FlushWithoutChangesLeavesTheFileAlone) {
    ino_t before = inodeOf(path);
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(inodeOf(path), before);
    expectFileHoldsExpected();
}

TEST_F(CoreRiff, SameSizeChangesAreWrittenInPlace) {
    ino_t before = inodeOf(path);
    // Reversing keeps the length but changes the content, so the layout stays as it was.
    std::string newBig(bigData.rbegin(), bigData.rend());
    setData(at({1, 1, 1}), newBig);
    setData(at({1, 1, 2}), "ODD");
    // A partial write that ends exactly at the end: offset 22 plus 2 is the full 24 bytes of
    // "SACU".
    ASSERT_EQ(lumvex_core_riff_chunk_set_data(at({1, 0}), "XY", 2, 22), 0);
    expected.root().child(1)->child(1)->child(1)->assign(riff::asBytes(newBig));
    expected.root().child(1)->child(1)->child(2)->assign(riff::asBytes("ODD"));
    expected.root().child(1)->child(0)->write(22, riff::asBytes("XY"));

    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(inodeOf(path), before);
    expectFileHoldsExpected();
    // Flushing again, after the file is in step, changes nothing.
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    expectFileHoldsExpected();
}

TEST_F(CoreRiff, ARewriteOfDataLongerThanOneWriteKeepsEveryByte) {
    // A record of several megabytes goes to the new file in pieces; none may be lost or moved.
    std::string samples(5 * (1 << 20) / 2 + 3, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The first term alone would repeat every 256 bytes and hide a piece moved by a multiple
        // of that. The second term adds one more after each 4099 bytes, so a piece moved by 1 MiB,
        // for example, still gives differing bytes.
        samples[i] = static_cast<char>(i * 31 + i / 4099);
    }
    ino_t before = inodeOf(path);
    setData(at({1, 1, 1}), samples);
    expected.root().child(1)->child(1)->child(1)->assign(riff::asBytes(samples));
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    // The chunk grows from 204801 to 2621443 bytes, which cannot fit in its old place, so a new
    // file must have taken the name.
    EXPECT_NE(inodeOf(path), before);
    expectFileHoldsExpected();
}

TEST_F(CoreRiff, ASizeThatReturnsBeforeTheFlushIsWrittenInPlace) {
    // Between measurements a chunk may be written with another length and then
    // with its old one again: the layout on disk is then unchanged.
    ino_t before = inodeOf(path);
    lumvex_core_riff_chunk chunk = at({1, 1, 2});
    std::uint32_t size = lumvex_core_riff_chunk_get_data_size(chunk);
    // The step down to one byte below must really cut something off, which needs at least two
    // bytes.
    ASSERT_GE(size, 2U);
    setData(chunk, std::string(size + 5, 'w'));
    // Bytes cut off and grown back are zero, also on disk.
    ASSERT_EQ(lumvex_core_riff_chunk_set_data_size(chunk, 1), 0);
    // The chunk goes from 3 bytes to 8, then to 1 and back to 3. Only the first 'w' survives, and
    // the two bytes grown back must be zero rather than the 'w' they held before.
    ASSERT_EQ(lumvex_core_riff_chunk_set_data_size(chunk, size), 0);
    std::string data(size, '\0');
    data[0] = 'w';
    expected.root().child(1)->child(1)->child(2)->assign(riff::asBytes(data));

    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(inodeOf(path), before);
    expectFileHoldsExpected();
}

TEST_F(CoreRiff, InPlaceFlushesZeroPadBytesThatWereNotZero) {
    // Other writers may leave any byte in a pad; the file read keeps them.
    std::vector<std::uint64_t> pads;
    padOffsets(expected.root(), 0, pads);
    ASSERT_EQ(pads.size(), 3U); // "TIMS", the large "DATA" and "ODD "
    std::vector<std::byte> dirty = expected.serialize();
    for (std::size_t i = 0; i < pads.size(); ++i) {
        // Each pad gets its own nonzero byte, '!', '"' and '#', so a pad left uncleaned can be
        // told from the others in a failed comparison.
        dirty[pads[i]] = static_cast<std::byte>('!' + i);
    }
    struct Case {
        const char* name;
        // The changes capture by reference and look up handles through the fixture when they are
        // called, so they act on the object and model that the loop has just set up.
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [] {}},
        {"another chunk changed",
         [&] {
             ASSERT_EQ(lumvex_core_riff_chunk_set_data(at({1, 0}), "XY", 2, 0), 0);
             expected.root().child(1)->child(0)->write(0, riff::asBytes("XY"));
         }},
        {"the padded chunks changed",
         [&] {
             setData(at({1, 1, 2}), "ODD");
             ASSERT_EQ(lumvex_core_riff_chunk_set_data(at({1, 1, 1}), "ZZ", 2, 1000), 0);
             expected.root().child(1)->child(1)->child(2)->assign(riff::asBytes("ODD"));
             expected.root().child(1)->child(1)->child(1)->write(1000, riff::asBytes("ZZ"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A flush cleans the pads, so each case needs the dirty file written again, a new object
        // and a fresh model. The change must come after these steps, or it would be applied to the
        // old ones.
        ASSERT_EQ(lumvex_core_riff_close(object), 0);
        object = 0;
        writeBytes(path, dirty);
        ASSERT_EQ(lumvex_core_riff_open_file(path.c_str(), 1, &object), 0);
        root = lumvex_core_riff_object_get_root_chunk(object);
        expected = sampleTree();
        ino_t before = inodeOf(path);
        c.change();

        EXPECT_EQ(lumvex_core_riff_flush(object), 0);
        // Even the case without a change has its pads zeroed, and that must happen in the existing
        // file.
        EXPECT_EQ(inodeOf(path), before);
        expectFileHoldsExpected();
    }

    // A read-only object never writes: its flush without changes succeeds and
    // leaves the pads as they are.
    ASSERT_EQ(lumvex_core_riff_close(object), 0);
    object = 0;
    writeBytes(path, dirty);
    ASSERT_EQ(lumvex_core_riff_open_file(path.c_str(), 0, &object), 0);
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(readBytes(path), dirty);
}

TEST_F(CoreRiff, SizeChangesRewriteTheFileAndLaterInPlaceFlushesFollowTheNewLayout) {
    // A mode chosen here must survive the replacement, so that a rewrite does not open the file to
    // more users or fewer.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ino_t before = inodeOf(path);
    // The chunk goes from 35 bytes and a pad to 12 bytes without one, so everything behind it
    // moves 24 bytes towards the start of the file.
    setData(at({0}), "shorter, odd");
    expected.root().child(0)->assign(riff::asBytes("shorter, odd"));
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_NE(inodeOf(path), before);
    expectFileHoldsExpected();
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    // Just the file itself may remain in the directory; a temporary file left over from the
    // rewrite would make the count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // The data chunk kept in the old file is now read from the new one.
    EXPECT_EQ(dataOf(at({1, 1, 1})), toBytes(bigData));
    ino_t rewritten = inodeOf(path);
    // This write keeps the size, so it goes in place. With offsets remembered from before the
    // rewrite it would land 24 bytes too far.
    ASSERT_EQ(lumvex_core_riff_chunk_set_data(at({1, 1, 1}), "ZZ", 2, 1000), 0);
    expected.root().child(1)->child(1)->child(1)->write(1000, riff::asBytes("ZZ"));
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(inodeOf(path), rewritten);
    expectFileHoldsExpected();
}

TEST_F(CoreRiff, AddedChunksGoAtTheEndOfTheirList) {
    lumvex_core_riff_chunk src = at({1, 1});
    lumvex_core_riff_chunk added =
        lumvex_core_riff_chunk_add_data_chunk(src, makeId("SAFR"), "12345", 5);
    ASSERT_NE(added, 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_next(at({1, 1, 2})), added);
    EXPECT_EQ(lumvex_core_riff_chunk_get_next(added), 0U);
    // Null data is accepted together with a count of 0 and gives an empty chunk, here at the end
    // of the root.
    EXPECT_NE(lumvex_core_riff_chunk_add_data_chunk(root, makeId("EMPT"), nullptr, 0), 0U);
    expected.root().child(1)->child(1)->addText(makeId("SAFR"), "12345");
    expected.root().addData(makeId("EMPT"));

    // The sizes of the enclosing lists must follow: "SAFR" takes 8 header bytes, 5 of data and a
    // pad, so "SRC " and "INST" grow by 14, and the root by 22 with the 8 bytes of "EMPT".
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    expectFileHoldsExpected();
}

TEST_F(CoreRiff, LargeChunksAddedOrGrownAreWrittenAndThenFollowTheirNewPlace) {
    std::string samples(100 * 1024, 'S');
    lumvex_core_riff_chunk added = lumvex_core_riff_chunk_add_data_chunk(
        at({1, 1}), makeId("PRSA"), samples.data(), static_cast<uint32_t>(samples.size()));
    ASSERT_NE(added, 0U);
    lumvex_core_riff_chunk big = at({1, 1, 1});
    ASSERT_EQ(lumvex_core_riff_chunk_set_data_size(big, static_cast<uint32_t>(bigData.size() + 2)),
              0);
    std::vector<std::byte> grown = dataOf(big);
    // Growth is visible before the flush: the old data, still unflushed at their new size, are
    // followed by two zero bytes.
    EXPECT_EQ(grown, toBytes(bigData + std::string(2, '\0')));
    riff::Chunk& expectedSrc = *expected.root().child(1)->child(1);
    expectedSrc.addText(makeId("PRSA"), samples);
    expectedSrc.child(1)->resize(static_cast<uint32_t>(bigData.size() + 2));
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    expectFileHoldsExpected();

    // Both now live in the new file; changes land at their new offsets.
    ASSERT_EQ(lumvex_core_riff_chunk_set_data(added, "new", 3, 50 * 1024), 0);
    ASSERT_EQ(
        lumvex_core_riff_chunk_set_data(big, "end", 3, static_cast<uint32_t>(bigData.size() - 1)),
        0);
    // Child 3 is the added "PRSA", behind "NUM ", "DATA" and "ODD ".
    expectedSrc.child(3)->write(50 * 1024, riff::asBytes("new"));
    expectedSrc.child(1)->write(static_cast<uint32_t>(bigData.size() - 1), riff::asBytes("end"));
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    expectFileHoldsExpected();
    EXPECT_EQ(dataOf(added), expectedSrc.child(3)->bytes());
}

TEST_F(CoreRiff, RemovedChunksLeaveTheTreeAndTheirHandlesFailSafely) {
    lumvex_core_riff_chunk inst = at({1});
    lumvex_core_riff_chunk inside = at({1, 0});
    lumvex_core_riff_chunk odd = at({1, 1, 2});
    ASSERT_EQ(lumvex_core_riff_chunk_remove(odd), 0);
    // Removing the list takes its content along, so the handle to "SACU" inside must fail as well,
    // not only the two handles removed by name.
    ASSERT_EQ(lumvex_core_riff_chunk_remove(inst), 0);
    // The model needs no separate removal of "ODD ", since it goes with the whole "INST" list.
    expected.root().child(1)->remove();

    // The links close over the gap: "AWG " moves from index 2 to 1 and follows "TIMS" directly.
    EXPECT_EQ(lumvex_core_riff_chunk_get_next(at({0})), at({1}));
    EXPECT_EQ(lumvex_core_riff_chunk_get_group_id(at({1})), makeId("AWG "));
    for (lumvex_core_riff_chunk gone : {inst, inside, odd}) {
        char byte = 0;
        EXPECT_EQ(lumvex_core_riff_chunk_get_id(gone), 0U);
        EXPECT_EQ(lumvex_core_riff_chunk_get_next(gone), 0U);
        EXPECT_EQ(lumvex_core_riff_chunk_get_data_size(gone), 0U);
        EXPECT_NE(lumvex_core_riff_chunk_get_data(gone, &byte, 1, 0), 0);
        EXPECT_NE(lumvex_core_riff_chunk_set_data(gone, &byte, 1, 0), 0);
        EXPECT_NE(lumvex_core_riff_chunk_set_data_size(gone, 1), 0);
        // A second removal is an error, not a silent success.
        EXPECT_NE(lumvex_core_riff_chunk_remove(gone), 0);
        EXPECT_EQ(lumvex_core_riff_chunk_get_child(gone, 0), 0U);
        EXPECT_EQ(lumvex_core_riff_chunk_add_data_chunk(gone, makeId("NEW "), &byte, 1), 0U);
    }
    EXPECT_NE(lumvex_core_riff_chunk_remove(root), 0);

    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    expectFileHoldsExpected();
}

TEST_F(CoreRiff, RefusesBadArgumentsWithoutChangingAnything) {
    lumvex_core_riff_chunk sacu = at({1, 0});
    lumvex_core_riff_chunk inst = at({1});
    char buffer[32] = {};
    EXPECT_EQ(lumvex_core_riff_object_get_root_chunk(0), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_child(0, 0), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_next(0), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_id(0), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_data_size(0), 0U);
    EXPECT_NE(lumvex_core_riff_chunk_get_data(0, buffer, 1, 0), 0);
    EXPECT_NE(lumvex_core_riff_chunk_set_data(0, buffer, 1, 0), 0);
    EXPECT_NE(lumvex_core_riff_chunk_set_data_size(0, 1), 0);
    EXPECT_EQ(lumvex_core_riff_chunk_add_data_chunk(0, makeId("NEW "), buffer, 1), 0U);
    EXPECT_NE(lumvex_core_riff_chunk_remove(0), 0);
    EXPECT_NE(lumvex_core_riff_flush(0), 0);
    EXPECT_NE(lumvex_core_riff_close(0), 0);

    // Beyond the data, also where offset + count overflows 32 bits.
    EXPECT_NE(lumvex_core_riff_chunk_get_data(sacu, buffer, 25, 0), 0);
    // In 32 bits 0xffffffff + 2 wraps to 1, which would look like a range inside the 24 bytes.
    EXPECT_NE(lumvex_core_riff_chunk_get_data(sacu, buffer, 2, 0xffffffffU), 0);
    EXPECT_NE(lumvex_core_riff_chunk_set_data(sacu, buffer, 1, 24), 0);
    EXPECT_NE(lumvex_core_riff_chunk_set_data(sacu, buffer, 2, 0xffffffffU), 0);
    EXPECT_NE(lumvex_core_riff_chunk_get_data(sacu, nullptr, 1, 0), 0);
    EXPECT_NE(lumvex_core_riff_chunk_set_data(sacu, nullptr, 1, 0), 0);
    // An empty range right at the end is still valid: offset 24 plus 0 does not go beyond 24.
    EXPECT_EQ(lumvex_core_riff_chunk_get_data(sacu, buffer, 0, 24), 0);
    // Lists and data chunks are not interchangeable; no data chunk may look like a list.
    EXPECT_EQ(lumvex_core_riff_chunk_get_child(sacu, 0), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_group_id(sacu), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_child(inst, 99), 0U);
    EXPECT_NE(lumvex_core_riff_chunk_get_data(inst, buffer, 1, 0), 0);
    EXPECT_NE(lumvex_core_riff_chunk_set_data_size(inst, 1), 0);
    EXPECT_EQ(lumvex_core_riff_chunk_add_data_chunk(sacu, makeId("NEW "), buffer, 1), 0U);
    // A reader takes this id for a list and would parse the data as a group id and children.
    EXPECT_EQ(lumvex_core_riff_chunk_add_data_chunk(inst, riff::listId, buffer, 4), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_add_data_chunk(inst, makeId("NEW "), nullptr, 1), 0U);
    // Lists would outgrow the 32-bit sizes.
    EXPECT_NE(lumvex_core_riff_chunk_set_data_size(sacu, 0xfffffff0U), 0);

    ino_t before = inodeOf(path);
    // Had one of the refused calls changed a size or some data after all, it would show here as a
    // new inode or as differing bytes.
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(inodeOf(path), before);
    expectFileHoldsExpected();
}

TEST_F(CoreRiff, CloseWithoutFlushLeavesTheFileUnchanged) {
    setData(at({0}), "changed");
    lumvex_core_riff_chunk_add_data_chunk(root, makeId("NEW "), "n", 1);
    EXPECT_EQ(lumvex_core_riff_close(object), 0);
    // Keeps TearDown from closing the handle again; the model was left alone because the file
    // should still hold the sample tree.
    object = 0;
    expectFileHoldsExpected();
}

// Chunks above what the library reads into memory too: whole and partial
// writes, a resize, then the same again after a flush, and a close without flush.
TEST_F(CoreRiff, NothingReachesTheFileBeforeAFlushWhateverTheChunkSize) {
    lumvex_core_riff_chunk big = at({1, 1, 1});
    const std::string reversed(bigData.rbegin(), bigData.rend());
    // The order matters. The last change leaves "DATA" at 71680 bytes, so in the second round the
    // write of "part" at offset 102400 is in range only because the first change has brought the
    // chunk back to full length.
    const std::function<void()> changes[] = {
        [&] { setData(big, reversed); },
        [&] { ASSERT_EQ(lumvex_core_riff_chunk_set_data(big, "part", 4, 100 * 1024), 0); },
        [&] {
            setData(at({1, 0}), std::string(24, 'c'));
        },
        [&] { setData(big, bigData.substr(0, 70 * 1024)); },
    };
    std::vector<std::byte> onDisk = readBytes(path);
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        changes[i]();
        EXPECT_EQ(readBytes(path), onDisk) << "change " << i;
    }
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    onDisk = readBytes(path);
    expected.root().child(1)->child(0)->assign(riff::asBytes(std::string(24, 'c')));
    // The last change replaces the whole chunk, so neither the reversed data nor "part" leaves a
    // trace in the expected file.
    expected.root().child(1)->child(1)->child(1)->assign(
        riff::asBytes(bigData.substr(0, 70 * 1024)));
    EXPECT_EQ(onDisk, expected.serialize());

    // After the flush the chunk's data are the flushed ones, held in memory.
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        changes[i]();
        EXPECT_EQ(readBytes(path), onDisk) << "after the flush, change " << i;
    }
    EXPECT_EQ(lumvex_core_riff_close(object), 0);
    object = 0;
    EXPECT_EQ(readBytes(path), onDisk);
}

TEST_F(CoreRiff, FlushReplacesAFileThatWasSwappedUnderneath) {
    writeBytes(dir.file("other.lsf"), validFile());
    // The name now leads to another file. The edit below keeps its chunk's size, so an in-place
    // flush would put one byte into that foreign file and leave the rest of it standing.
    std::filesystem::rename(dir.file("other.lsf"), path);
    ASSERT_EQ(lumvex_core_riff_chunk_set_data(at({1, 0}), "X", 1, 0), 0);
    expected.root().child(1)->child(0)->write(0, riff::asBytes("X"));
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    expectFileHoldsExpected();
}

TEST_F(CoreRiff, FlushRewritesAFileThatChangedInSizeUnderneath) {
    // The same file, grown by someone else: writing in place would keep the stray tail.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + 8);
    ASSERT_EQ(lumvex_core_riff_chunk_set_data(at({1, 0}), "X", 1, 0), 0);
    expected.root().child(1)->child(0)->write(0, riff::asBytes("X"));
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    expectFileHoldsExpected();
}

TEST_F(CoreRiff, RewriteKeepsASymbolicLinkAndReplacesItsTarget) {
    std::filesystem::path link = dir.file("link.lsf");
    std::filesystem::create_symlink(path, link);
    lumvex_core_riff_object linked = 0;
    // This is a second object on the same file. The fixture's own object is never flushed in this
    // test, so it does not write over the result.
    ASSERT_EQ(lumvex_core_riff_open_file(link.c_str(), 1, &linked), 0);
    lumvex_core_riff_chunk linkedRoot = lumvex_core_riff_object_get_root_chunk(linked);
    ASSERT_NE(lumvex_core_riff_chunk_add_data_chunk(linkedRoot, makeId("NEW "), "n", 1), 0U);
    expected.root().addText(makeId("NEW "), "n");
    EXPECT_EQ(lumvex_core_riff_flush(linked), 0);
    EXPECT_EQ(lumvex_core_riff_close(linked), 0);
    // Renaming a new file onto the link would turn it into a regular file and leave the target
    // with its old content. The check below reads the target by its own path.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    expectFileHoldsExpected();
}

TEST(CoreRiffOpen, ModesAndAssets) {
    quellrec::testsupport::TempDir dir;
    std::filesystem::path path = dir.file("f.lsf");
    // Starts as a nonzero value so that the check shows the failed open really sets it to 0.
    lumvex_core_riff_object object = 1;
    // 2: the file cannot be opened or read.
    EXPECT_EQ(lumvex_core_riff_open_file(path.c_str(), 1, &object), 2);
    EXPECT_EQ(object, 0U);
    EXPECT_NE(lumvex_core_riff_open_file(nullptr, 1, &object), 0);
    EXPECT_NE(lumvex_core_riff_open_file(path.c_str(), 1, nullptr), 0);
    // Modes run from 0 to 2, so 3 and -1 are the nearest values outside on each side.
    EXPECT_NE(lumvex_core_riff_open_file(path.c_str(), 3, &object), 0);
    EXPECT_NE(lumvex_core_riff_open_file(path.c_str(), -1, &object), 0);
    EXPECT_NE(lumvex_core_riff_open_asset("standalone", &object), 0);
    EXPECT_EQ(object, 0U);

    // The outer size of 16 is made of 4 bytes of group id, 8 of chunk header, 3 of data and 1 pad.
    // The chunk's own size stays 3, without the pad.
    const std::vector<std::byte> created =
        Bytes().text("RIFF").word(16).text("LSF ").text("ABCD").word(3).text("odd").zeros(1).take();
    // Mode 2 starts an empty tree on a missing file; the flush creates it.
    ASSERT_EQ(lumvex_core_riff_open_file(path.c_str(), 2, &object), 0);
    lumvex_core_riff_chunk root = lumvex_core_riff_object_get_root_chunk(object);
    EXPECT_EQ(lumvex_core_riff_chunk_get_group_id(root), riff::fileGroupId);
    EXPECT_EQ(lumvex_core_riff_chunk_get_child(root, 0), 0U);
    // Opening alone must not create the file; it appears with the flush.
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_NE(lumvex_core_riff_chunk_add_data_chunk(root, makeId("ABCD"), "odd", 3), 0U);
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(lumvex_core_riff_close(object), 0);
    EXPECT_EQ(readBytes(path), created);

    // Mode 0 reads; changes cannot be flushed.
    ASSERT_EQ(lumvex_core_riff_open_file(path.c_str(), 0, &object), 0);
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    lumvex_core_riff_chunk chunk =
        lumvex_core_riff_chunk_get_child(lumvex_core_riff_object_get_root_chunk(object), 0);
    // The edit itself succeeds, because it touches just the object's data. The flush is what
    // fails, and closing still works and drops the change.
    EXPECT_EQ(lumvex_core_riff_chunk_set_data(chunk, "ODD", 3, 0), 0);
    EXPECT_NE(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(lumvex_core_riff_close(object), 0);
    EXPECT_EQ(readBytes(path), created);
}

TEST(CoreRiffOpen, RefusesWhatIsNotAFile) {
    quellrec::testsupport::TempDir dir;
    lumvex_core_riff_object object = 1;
    // A directory exists and can be named, but it must not open as a file; the output is reset to
    // 0 as with other failed opens.
    EXPECT_NE(lumvex_core_riff_open_file(dir.path().c_str(), 1, &object), 0);
    EXPECT_EQ(object, 0U);
    EXPECT_NE(lumvex_core_riff_open_file(dir.file("missing").c_str(), 0, &object), 0);
}

class CoreRiffDamaged : public testing::TestWithParam<DamagedFile> {};

TEST_P(CoreRiffDamaged, OpeningFailsAndOpensNothing) {
    quellrec::testsupport::TempDir dir;
    std::filesystem::path path = dir.file("damaged.lsf");
    writeBytes(path, GetParam().bytes);
    // Mode 2 matters most: a damaged file must not be treated like a missing one, or an empty tree
    // would be started and a later flush would replace the file.
    for (int mode : {0, 1, 2}) {
        lumvex_core_riff_object object = 1;
        // 3: the layout is not valid.
        EXPECT_EQ(lumvex_core_riff_open_file(path.c_str(), mode, &object), 3) << "mode " << mode;
        EXPECT_EQ(object, 0U);
    }
    // None of the three attempts may have repaired, cut or emptied the file.
    EXPECT_EQ(readBytes(path), GetParam().bytes);
}

// The names become part of the test names, so GoogleTest needs them to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, CoreRiffDamaged, testing::ValuesIn(damagedFiles()),
                         [](const auto& info) { return info.param.name; });

} // namespace
