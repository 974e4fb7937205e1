/*
 * Tests the tree of lists and data chunks from its byte layout up to its files. The layout tests
 * compare serialized bytes with handwritten ones, and later tests then use a second tree's bytes
 * as the expected result. Edits are checked through sizes, pads and what a removed chunk still
 * allows. A large part concerns change tracking: a tree in step with a file reports the ranges to
 * overwrite, marking it synced makes its present state the new baseline, and a change of layout
 * rules out writing in place. The rest loads large data lazily from a file and feeds damaged bytes
 * to the parser.
 */
#include "corelib/riff_file.h"
#include "corelib/riff_tree.h"

#include "corelib/tests/byte_files.h"
#include "corelib/tests/damaged_files.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

using riff::makeId;

std::vector<std::byte> serialized(const riff::Tree& tree) {
    return tree.serialize();
}

TEST(RiffTreeLayout, SerializesHeadersPadsAndListSizesExactly) {
    riff::Tree tree;
    tree.root().addText(makeId("ODD "), "xyz");
    riff::Chunk& inst = tree.root().addList(makeId("INST"));
    // The explicit length keeps the zeros, at the first of which a plain literal would end.
    inst.addText(makeId("NUM "), std::string("\x01\x00\x00\x00", 4));
    inst.addData(makeId("NONE"));

    // The root's size is 48: group 4, "ODD " 8 + 3 + 1 pad, and the "INST" list with its 8-byte
    // header and 24 bytes of content. An odd chunk's own size stays 3, while its pad counts in the
    // list around it.
    std::vector<std::byte> expected = Bytes()
                                          .text("RIFF")
                                          .word(4 + 12 + 8 + 4 + 12 + 8)
                                          .text("LSF ")
                                          .text("ODD ")
                                          .word(3)
                                          .text("xyz")
                                          .zeros(1)
                                          .text("RIFF")
                                          .word(4 + 12 + 8)
                                          .text("INST")
                                          .text("NUM ")
                                          .word(4)
                                          .word(1)
                                          .text("NONE")
                                          .word(0)
                                          .take();
    EXPECT_EQ(serialized(tree), expected);
    EXPECT_EQ(tree.fileSize(), expected.size());
    // A list's size is the value of its size field, which leaves out the 8 bytes of id and size.
    EXPECT_EQ(tree.root().size(), expected.size() - 8);
}

TEST(RiffTreeLayout, ParsesWhatItWritesAndWritesItBackUnchanged) {
    riff::Tree tree(makeId("TEST"));
    // Stored least significant byte first, as the comparison with 08 07 ... 01 below expects.
    tree.root().addValue(makeId("WORD"), std::uint64_t{0x0102030405060708});
    riff::Chunk& outer = tree.root().addList(makeId("OUT "));
    outer.addText(makeId("A   "), "a");
    outer.addList(makeId("IN  ")).addText(makeId("B   "), "bb");
    std::vector<std::byte> bytes = serialized(tree);

    riff::Tree parsed = riff::Tree::parse(bytes);
    EXPECT_EQ(serialized(parsed), bytes);
    const riff::Chunk& root = parsed.root();
    EXPECT_EQ(root.groupId(), makeId("TEST"));
    ASSERT_EQ(root.childCount(), 2U);
    EXPECT_EQ(root.child(0)->bytes(),
              toBytes(std::string_view("\x08\x07\x06\x05\x04\x03\x02\x01", 8)));
    const riff::Chunk* inner = root.findList(makeId("OUT "))->findList(makeId("IN  "));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->find(makeId("B   "))->text(), "bb");
    // From "A   ", the first child of the second child, the next sibling is the inner list; that
    // one is the last, so its own next is null.
    EXPECT_EQ(root.child(1)->child(0)->next(), inner);
    EXPECT_EQ(inner->next(), nullptr);
    EXPECT_FALSE(parsed.changed());
}

TEST(RiffTreeLayout, AcceptsAnyPadByteAndAnyRootGroupButWritesZeroPads) {
    std::vector<std::byte> bytes = Bytes()
                                       .text("RIFF")
                                       .word(16)
                                       .text("ANY ")
                                       .text("ODD ")
                                       .word(3)
                                       .text("xyz")
                                       .text("!")
                                       .take();
    riff::Tree tree = riff::Tree::parse(bytes);
    EXPECT_EQ(tree.root().groupId(), makeId("ANY "));
    // The pad is the only byte that may differ: '!' is read without complaint and written back as
    // zero.
    bytes.back() = std::byte{0};
    EXPECT_EQ(serialized(tree), bytes);
}

// The deepest nesting that is accepted; the damaged files hold the case with one level more.
TEST(RiffTreeLayout, AcceptsListsNested64Deep) {
    riff::Tree tree = riff::Tree::parse(nestedLists(64));
    const riff::Chunk* list = &tree.root();
    unsigned depth = 1;
    // Each list has exactly one child, so the walk ends at the innermost list, whose child is the
    // data chunk "LEAF".
    while (list->child(0)->isList()) {
        list = list->child(0);
        ++depth;
    }
    EXPECT_EQ(depth, 64U);
    EXPECT_EQ(list->child(0)->text(), "x");
}

class RiffTreeDamaged : public testing::TestWithParam<DamagedFile> {};

// Runs once per damaged input. Any other exception type fails the test as well, since callers are
// to see a single kind of error for bad bytes.
TEST_P(RiffTreeDamaged, IsRefused) {
    EXPECT_THROW(riff::Tree::parse(GetParam().bytes), riff::FormatError);
}

// Takes the test names from the cases, so a failure names the kind of damage.
INSTANTIATE_TEST_SUITE_P(Files, RiffTreeDamaged, testing::ValuesIn(damagedFiles()),
                         [](const auto& info) { return info.param.name; });

TEST(RiffTreeEdit, KeepsListSizesAndPadsInStepWithChanges) {
    riff::Tree tree;
    riff::Chunk& list = tree.root().addList(makeId("LIST"));
    riff::Chunk& a = list.addText(makeId("A   "), "aa");
    riff::Chunk& b = list.addText(makeId("B   "), "b");
    // From 2 to 3 bytes the chunk gains a pad; the new byte is then filled at offset 2, giving
    // "aa!".
    a.resize(3);
    a.write(2, riff::asBytes("!"));
    // From 1 to 4 bytes the chunk loses its pad: it took 8 + 1 + 1 and now takes 8 + 4.
    b.assign(riff::asBytes("bbbb"));
    // Adding and removing at once must bring the list's size back to what it was.
    list.addText(makeId("C   "), "c").remove();

    riff::Tree expected;
    riff::Chunk& expectedList = expected.root().addList(makeId("LIST"));
    expectedList.addText(makeId("A   "), std::string("aa!", 3));
    expectedList.addText(makeId("B   "), "bbbb");
    EXPECT_EQ(serialized(tree), serialized(expected));
    // Parsing would refuse bytes whose list sizes do not match their content, so this checks the
    // sizes once more.
    EXPECT_EQ(serialized(riff::Tree::parse(serialized(tree))), serialized(expected));
}

TEST(RiffTreeEdit, RemovedChunksStayReachableButRefuseDataAccess) {
    riff::Tree tree;
    riff::Chunk& list = tree.root().addList(makeId("GONE"));
    riff::Chunk& inside = list.addText(makeId("IN  "), "data");
    riff::Chunk& kept = tree.root().addText(makeId("KEEP"), "k");
    // References to removed chunks stay valid: the tests below still ask them for their id and
    // state.
    list.remove();

    EXPECT_EQ(tree.root().child(0), &kept);
    EXPECT_EQ(kept.next(), nullptr);
    EXPECT_FALSE(list.attached());
    // Detached through its parent, although only the list was removed.
    EXPECT_FALSE(inside.attached());
    EXPECT_EQ(inside.id(), makeId("IN  "));
    EXPECT_THROW(inside.bytes(), std::logic_error);
    EXPECT_THROW(inside.resize(1), std::logic_error);
    EXPECT_THROW(list.addText(makeId("NEW "), "n"), std::logic_error);
    EXPECT_THROW(list.remove(), std::logic_error);
    EXPECT_THROW(tree.root().remove(), std::logic_error);
    // Group 4, header 8, and "k" with its pad; nothing of the removed list still counts.
    EXPECT_EQ(tree.root().size(), 4U + 8 + 2);
}

TEST(RiffTreeEdit, RemovingAListDetachesEverythingBelowItAndNothingElse) {
    riff::Tree tree;
    riff::Chunk& outer = tree.root().addList(makeId("OUTR"));
    riff::Chunk& inner = outer.addList(makeId("INNR"));
    riff::Chunk& deep = inner.addText(makeId("DEEP"), "d");
    riff::Chunk& sibling = tree.root().addList(makeId("SIBL"));
    riff::Chunk& beside = sibling.addText(makeId("SIDE"), "s");
    // Removed from the middle of the tree, so that what lies above, below and beside it can each
    // be checked.
    inner.remove();

    EXPECT_TRUE(outer.attached());
    EXPECT_FALSE(inner.attached());
    EXPECT_FALSE(deep.attached());
    EXPECT_TRUE(beside.attached());
    EXPECT_THROW(deep.write(0, riff::asBytes("x")), std::logic_error);
    EXPECT_THROW(inner.addText(makeId("NEW "), "n"), std::logic_error);
    // A chunk in another list must still take writes after the removal.
    beside.write(0, riff::asBytes("t"));
    EXPECT_EQ(beside.text(), "t");
    // Removing a list works after one of its own children was removed earlier.
    outer.remove();
    EXPECT_FALSE(outer.attached());
    EXPECT_TRUE(sibling.attached());
}

TEST(RiffTreeEdit, RefusesMisuse) {
    riff::Tree tree;
    riff::Chunk& data = tree.root().addText(makeId("DATA"), "abc");
    std::byte out[4];
    // The id marks lists, so a data chunk carrying it would be read back as a list.
    EXPECT_THROW(tree.root().addText(riff::listId, "x"), std::invalid_argument);
    EXPECT_THROW(data.addText(makeId("SUB "), "x"), std::logic_error);
    EXPECT_THROW(tree.root().read(0, std::span(out, 1)), std::logic_error);
    // Three bytes from offset 1 would end at 4, past the 3 bytes held.
    EXPECT_THROW(data.read(1, std::span(out, 3)), std::out_of_range);
    // The offset equals the size, so even one byte is out of range: writing does not extend a
    // chunk, resizing does.
    EXPECT_THROW(data.write(3, std::span(out, 1)), std::out_of_range);
    EXPECT_THROW(makeId("TOOLONG"), std::invalid_argument);
    // None of the refused calls may leave a partial change.
    EXPECT_EQ(data.text(), "abc");
}

TEST(RiffTreeEdit, RefusesListsBeyondFourGiB) {
    riff::Tree tree;
    riff::Chunk& big = tree.root().addData(makeId("BIG "));
    // The chunk's own size would just fit 32 bits, but the root's would not, with 8 bytes of
    // header and 4 of group on top.
    EXPECT_THROW(big.resize(0xffffffffU), std::length_error);
    EXPECT_EQ(big.size(), 0U);
    // Still 4 + 8 + 0, so the refused resize has not touched the sizes above the chunk.
    EXPECT_EQ(tree.root().size(), 12U);
}

TEST(RiffTreeChanges, ReportsInPlaceRangesUntilALayoutChange) {
    riff::Tree tree = riff::Tree::parse(validFile());
    EXPECT_FALSE(tree.changed());
    riff::Chunk& sacu = *tree.root().findList(makeId("INST"))->find(makeId("SACU"));
    sacu.write(2, riff::asBytes("XY"));
    sacu.resize(8); // the same size: no layout change

    auto ranges = tree.changedRanges();
    ASSERT_TRUE(ranges.has_value());
    ASSERT_EQ(ranges->size(), 1U);
    // root header 12, "ABCD" 8 + 3 + pad, list header 12, "SACU" header 8, offset 2
    EXPECT_EQ((*ranges)[0].fileOffset, 12U + 12 + 12 + 8 + 2);
    EXPECT_EQ((*ranges)[0].bytes.size(), 2U);

    // Makes the present content the baseline, so the resize below is the only change left.
    tree.markSynced(nullptr);
    EXPECT_FALSE(tree.changed());
    sacu.resize(9);
    // No value means that the file cannot be brought up to date in place: a ninth byte and its pad
    // enlarge the lists around the chunk.
    EXPECT_FALSE(tree.changedRanges().has_value());
    // A newly made tree has not been in step with any file, so it counts as changed even without
    // an edit.
    EXPECT_TRUE(riff::Tree().changed());
}

TEST(RiffTreeChanges, PutsZerosOverPadBytesThatWereNotZeroWithoutCountingThemAsChanges) {
    std::vector<std::byte> bytes = validFile();
    // root header 12, "ABCD" header 8 and its 3 bytes
    constexpr std::size_t pad = 12 + 8 + 3;
    bytes[pad] = std::byte{'!'};
    riff::Tree tree = riff::Tree::parse(bytes);
    // The tree's meaning equals the file's, so it is unchanged, yet a later write still has one
    // byte to put right.
    EXPECT_FALSE(tree.changed());

    auto ranges = tree.changedRanges();
    ASSERT_TRUE(ranges.has_value());
    ASSERT_EQ(ranges->size(), 1U);
    EXPECT_EQ((*ranges)[0].fileOffset, pad);
    EXPECT_EQ(std::vector((*ranges)[0].bytes.begin(), (*ranges)[0].bytes.end()),
              std::vector{std::byte{0}});

    tree.markSynced(nullptr);
    ranges = tree.changedRanges();
    ASSERT_TRUE(ranges.has_value());
    // Once synced, the pad counts as zero and is not reported again.
    EXPECT_TRUE(ranges->empty());
}

// The file bytes after writing every span of an in-place flush over them.
std::vector<std::byte> withSpans(std::vector<std::byte> file, const riff::InPlaceWrites& writes) {
    for (const riff::WriteSpan& span : writes.spans) {
        std::size_t at = span.fileOffset;
        // The pieces of a span lie one after the other in the file from its offset on, so the
        // position advances by each piece's size.
        for (std::span<const std::byte> piece : span.pieces) {
            EXPECT_LE(at + piece.size(), file.size());
            std::copy(piece.begin(), piece.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
            at += piece.size();
        }
    }
    return file;
}

// The number of bytes the span writes, whatever pieces it is split into.
std::size_t joinedSize(const riff::WriteSpan& span) {
    std::size_t size = 0;
    for (std::span<const std::byte> piece : span.pieces) {
        size += piece.size();
    }
    return size;
}

// Changes near each other take one write; data left in the file, or more
// unchanged bytes than the gap allowed, part them.
TEST(RiffTreeChanges, JoinsNearbyChangesIntoSpansThatWriteExactlyTheTree) {
    quellrec::testsupport::TempDir dir;
    riff::Tree original;
    riff::Chunk& inst = original.root().addList(makeId("INST"));
    inst.addText(makeId("A   "), "aaaaaaaaaa");
    inst.addText(makeId("B   "), "bbb");
    // Longer than a gap of 4096 and shorter than one of 8192, so the cases below fall on both
    // sides of the limit.
    inst.addText(makeId("C   "), std::string(5000, 'c'));
    inst.addText(makeId("D   "), "dddddddddd");
    original.writeFile(dir.file("f.lsf"));
    const std::vector<std::byte> file = readBytes(dir.file("f.lsf"));
    auto source = std::make_shared<riff::FileSource>(riff::openFile(dir.file("f.lsf"), O_RDONLY));

    struct Case {
        const char* what;
        std::uint32_t inlineLimit; // 16: "C   " stays in the file
        std::uint64_t maxGap;
        std::vector<const char*> changed;
        std::size_t spans;
    };
    // Between the changed bytes of "A   " and "B   " lie 8 + 8 + 1 = 17 unchanged ones, so one
    // span covers both. Up to "D   " there are 8 + 12 + 5008 + 8 + 1 = 5037: too many for 4096,
    // within 8192. With the limit of 16 the data of "C   " is not in memory and parts the spans
    // whatever the gap.
    const Case cases[] = {
        {"neighbours", 16, 4096, {"A   ", "B   "}, 1},
        {"a chunk in the file between", 16, 4096, {"A   ", "D   "}, 2},
        {"a long chunk in memory between", 1 << 20, 4096, {"A   ", "D   "}, 2},
        {"a gap within the limit", 1 << 20, 8192, {"A   ", "D   "}, 1},
        {"one changed byte", 16, 4096, {"B   "}, 1},
        {"nothing", 16, 4096, {}, 0},
    };
    // One object used for every case, as a flush uses its own again, gives the same spans.
    riff::InPlaceWrites reused;
    for (const Case& c : cases) {
        riff::Tree tree = riff::Tree::load(source, c.inlineLimit);
        for (const char* id : c.changed) {
            // Writes the second byte, so a span has to start inside the data and not at the
            // chunk's start.
            tree.root().child(0)->find(makeId(id))->write(1, riff::asBytes("X"));
        }
        auto writes = tree.inPlaceWrites(c.maxGap);
        ASSERT_TRUE(writes.has_value()) << c.what;
        EXPECT_EQ(writes->spans.size(), c.spans) << c.what;
        // Applied to the original file, the spans must give exactly what a full write would.
        EXPECT_EQ(withSpans(file, *writes), tree.serialize()) << c.what;
        // This form fills an object passed in and returns whether writing in place is possible.
        // The spans of the case before must be gone from it, as the last case with none shows.
        ASSERT_TRUE(tree.inPlaceWrites(c.maxGap, reused)) << c.what;
        EXPECT_EQ(reused.spans.size(), c.spans) << c.what;
        EXPECT_EQ(withSpans(file, reused), tree.serialize()) << c.what;
    }

    riff::Tree resized = riff::Tree::load(source, 16);
    // One byte longer is enough to move what follows, so both forms have to refuse.
    resized.root().child(0)->find(makeId("A   "))->resize(11);
    EXPECT_FALSE(resized.inPlaceWrites(4096).has_value());
    EXPECT_FALSE(resized.inPlaceWrites(4096, reused));
}

// A span writes from its first changed byte to its last, and the unchanged bytes after
// that are left alone, also in an object used before for a longer span.
TEST(RiffTreeChanges, ASpanEndsAtItsLastChangedByte) {
    riff::Tree tree;
    riff::Chunk& a = tree.root().addText(makeId("A   "), "aaaaaaaa");
    riff::Chunk& b = tree.root().addText(makeId("B   "), "bbbbbbbb");
    // A new tree counts as changed, so it first has to be marked as in step for the writes below
    // to be the only changes.
    tree.markSynced(nullptr);
    riff::InPlaceWrites writes;
    a.write(2, riff::asBytes("X"));
    b.write(5, riff::asBytes("YZ"));
    ASSERT_TRUE(tree.inPlaceWrites(4096, writes));
    ASSERT_EQ(writes.spans.size(), 1U);
    EXPECT_EQ(writes.spans[0].fileOffset, 12U + 8 + 2);
    // 6 + 8 + 7 = 21 bytes: the last byte of B after "YZ" is left out.
    EXPECT_EQ(joinedSize(writes.spans[0]), 6U + 8 + 7); // rest of A, B's header, B up to Z
    tree.markSynced(nullptr);
    a.write(1, riff::asBytes("Q"));
    ASSERT_TRUE(tree.inPlaceWrites(4096, writes));
    ASSERT_EQ(writes.spans.size(), 1U);
    EXPECT_EQ(writes.spans[0].fileOffset, 12U + 8 + 1);
    // Just the "Q". Pieces left over from the span of 21 bytes before would show here as a larger
    // size.
    EXPECT_EQ(joinedSize(writes.spans[0]), 1U);
}

TEST(RiffTreeChanges, SpansPutZerosOverPadBytesThatWereNotZero) {
    std::vector<std::byte> bytes = validFile();
    constexpr std::size_t pad = 12 + 8 + 3; // root header, "ABCD" header and its 3 bytes
    bytes[pad] = std::byte{'!'};
    riff::Tree tree = riff::Tree::parse(bytes);
    auto writes = tree.inPlaceWrites(4096);
    ASSERT_TRUE(writes.has_value());
    ASSERT_EQ(writes->spans.size(), 1U);
    EXPECT_EQ(writes->spans[0].fileOffset, pad);
    // The pad was the only difference from the valid file, so writing the span restores it.
    EXPECT_EQ(withSpans(bytes, *writes), validFile());
    tree.markSynced(nullptr);
    // After the sync there is still a value, but no span: writing in place is possible and nothing
    // needs it.
    EXPECT_TRUE(tree.inPlaceWrites(4096)->spans.empty());
}

// Data chunks larger than the limit stay in the file until written.
TEST(RiffTreeFileBacked, ReadsCopiesAndReplacesDataKeptInTheFile) {
    quellrec::testsupport::TempDir dir;
    riff::Tree original;
    std::string big(1000, 'b');
    // A last byte unlike the rest proves that a read at offset 999 gets the right one.
    big[999] = 'e';
    original.root().addText(makeId("BIG "), big);
    original.root().addText(makeId("TINY"), "t");
    original.writeFile(dir.file("f.lsf"));

    auto source = std::make_shared<riff::FileSource>(riff::openFile(dir.file("f.lsf"), O_RDONLY));
    // With a limit of 16, the 1000 bytes of "BIG " stay in the file, while "TINY" is loaded.
    riff::Tree tree = riff::Tree::load(source, 16);
    riff::Chunk& chunk = *tree.root().find(makeId("BIG "));
    std::byte last[1];
    chunk.read(999, last);
    EXPECT_EQ(last[0], std::byte{'e'});
    // Serializing fetches the data from the file, so the bytes come out the same as from the tree
    // held in memory.
    EXPECT_EQ(serialized(tree), serialized(original));

    // A second tree over the same source: edits stay in the tree and do not reach the file.
    riff::Tree copy = riff::Tree::load(source, 16);
    // Two new bytes over data kept in the file need the other 998 read in, which the comparison
    // below checks.
    copy.root().find(makeId("BIG "))->write(0, riff::asBytes("XY"));
    EXPECT_EQ(copy.root().find(makeId("BIG "))->text(), "XY" + big.substr(2));
    copy.root().find(makeId("BIG "))->resize(3);
    EXPECT_EQ(copy.root().find(makeId("BIG "))->text(), "XYb");

    riff::Tree grown = riff::Tree::load(source, 16);
    // Grown without an earlier write, so the resize itself has to fetch the old bytes before
    // adding a zero.
    grown.root().find(makeId("BIG "))->resize(1001);
    EXPECT_EQ(grown.root().find(makeId("BIG "))->text(), big + std::string(1, '\0'));
}

// Damaged copies of a valid file are refused cleanly or read as a valid tree;
// the sanitized build checks that nothing is read outside the bytes.
TEST(RiffTreeDamagedAtRandom, IsRefusedOrReadAsAValidTree) {
    riff::Tree tree = riff::Tree::parse(validFile());
    // More nested lists give the random damage more headers and sizes to hit.
    tree.root().addList(makeId("DEEP")).addList(makeId("ER  ")).addText(makeId("X   "), "xyzzy");
    const std::vector<std::byte> valid = tree.serialize();
    // A fixed start instead of a random seed, so that a failing round comes up again in the next
    // run.
    std::uint32_t state = 12345;
    auto random = [&state](std::uint32_t below) {
        // A linear congruential generator; unsigned overflow wraps by definition and serves as its
        // modulus of 2^32.
        state = state * 1664525U + 1013904223U;
        // Drops the low 8 bits, which repeat after few steps in such a generator. `below` must not
        // be 0.
        return (state >> 8) % below;
    };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::byte> bytes = valid;
        // One to three damages on the same copy, so that they can also combine.
        for (std::uint32_t n = 1 + random(3); n > 0; --n) {
            switch (random(3)) {
            case 0:
                bytes[random(static_cast<std::uint32_t>(bytes.size()))] =
                    static_cast<std::byte>(random(256));
                break;
            case 1:
                // Cuts to a length from 1 up to the present one. The + 1 keeps the bytes from
                // becoming empty, where the next pick of a position would divide by zero.
                bytes.resize(random(static_cast<std::uint32_t>(bytes.size())) + 1);
                break;
            default:
                // An inserted byte shifts what follows, so later headers are read from the wrong
                // place.
                bytes.insert(bytes.begin() + random(static_cast<std::uint32_t>(bytes.size())),
                             static_cast<std::byte>(random(256)));
            }
        }
        try {
            std::vector<std::byte> again = riff::Tree::parse(bytes).serialize();
            // Only the size is compared with the input, because a damaged pad byte is accepted but
            // written back as zero.
            EXPECT_EQ(again.size(), bytes.size());
            // From the first rewrite on, parsing and writing must change nothing more.
            EXPECT_EQ(riff::Tree::parse(again).serialize(), again);
            ++accepted;
        } catch (const riff::FormatError&) {
        }
    }
    // Changed data bytes keep a file valid, so some must have been accepted.
    EXPECT_GT(accepted, 0);
}

TEST(RiffTreeFile, WritesAndReadsFiles) {
    quellrec::testsupport::TempDir dir;
    riff::Tree tree = riff::Tree::parse(validFile());
    tree.writeFile(dir.file("f.lsf"));
    EXPECT_EQ(readBytes(dir.file("f.lsf")), validFile());
    EXPECT_EQ(serialized(riff::Tree::readFile(dir.file("f.lsf"))), validFile());
    // A file that cannot be opened is an error of the system, told apart from the format error for
    // bad content.
    EXPECT_THROW(riff::Tree::readFile(dir.file("missing.lsf")), std::system_error);
}

} // namespace
