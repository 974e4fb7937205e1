/*
 * Tests the writer that prepares many byte pieces for one file write. It joins neighbouring small
 * pieces into one and passes large ones through uncopied, which the tests see by comparing piece
 * sizes, contents and data pointers. Contents are checked by flattening input and output, so a
 * lost, doubled or reordered byte shows wherever the pieces are split. The last test does the same
 * through a real file.
 */
#include "corelib/riff_file.h"

#include "corelib/tests/byte_files.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <numeric>

namespace {

using Piece = std::span<const std::byte>;

// `size` bytes counting up from `first`, so that every piece's bytes can be told apart.
std::vector<std::byte> bytesFrom(std::size_t size, unsigned first) {
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The cast keeps the low 8 bits, so long pieces repeat after 256 bytes.
        bytes[i] = static_cast<std::byte>(first + i);
    }
    return bytes;
}

std::vector<std::byte> joined(std::span<const Piece> pieces) {
    std::vector<std::byte> all;
    for (const Piece piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

// Shows where the pieces are split, which the joined bytes alone cannot tell.
std::vector<std::size_t> sizesOf(std::span<const Piece> pieces) {
    std::vector<std::size_t> sizes;
    for (const Piece piece : pieces) {
        sizes.push_back(piece.size());
    }
    return sizes;
}

// The limit itself counts as large: a piece of this size is passed through, one a byte shorter is
// joined.
constexpr std::size_t small = riff::GatheredWriter::smallPiece;

TEST(GatheredWriter, JoinsEachRunOfSmallPiecesAndKeepsLargeOnesInPlace) {
    const std::vector<std::vector<std::byte>> data{
        bytesFrom(8, 1),     bytesFrom(32, 2),   bytesFrom(2000, 3),
        bytesFrom(small, 4), bytesFrom(4, 5),    bytesFrom(small - 1, 6),
        bytesFrom(5000, 7),  bytesFrom(9000, 8), bytesFrom(3, 9)};
    // Spans into `data`, which must stay alive and unmoved while they are used.
    const std::vector<Piece> pieces(data.begin(), data.end());
    riff::GatheredWriter writer;
    const auto gathered = writer.gather(pieces);
    // 8 + 32 + 2000 make 2040. The piece of exactly the limit ends that run, then 4 joins the one
    // a byte below the limit, and the last 3 bytes stand alone after two large pieces.
    EXPECT_EQ(sizesOf(gathered),
              (std::vector<std::size_t>{2040, small, 4 + small - 1, 5000, 9000, 3}));
    EXPECT_EQ(joined(gathered), joined(pieces));
    // The large pieces are the caller's bytes, not copies.
    EXPECT_EQ(gathered[1].data(), data[3].data());
    EXPECT_EQ(gathered[3].data(), data[6].data());
    EXPECT_EQ(gathered[4].data(), data[7].data());
    // A joined run needs memory of its own, since its parts lie in separate vectors.
    EXPECT_NE(gathered[0].data(), data[0].data());
}

TEST(GatheredWriter, MakesOnePieceOfAMeasurementsSmallChunks) {
    // The sizes of the span a 1e3 measurement's flush writes: headers, records, samples.
    const std::vector<std::size_t> sizes{
        32, 8, 32, 8, 32, 8, 32, 12, 8,  4, 8, 48, 8,    48, 8,  40, 8, 40, 8,    34, 8, 8,  8,
        4,  8, 8,  8, 2,  8, 40, 8,  16, 8, 8, 8,  2000, 12, 8,  4,  8, 48, 8,    48, 8, 40, 8,
        40, 8, 34, 8, 8,  8, 4,  8,  8,  8, 2, 8,  40,   8,  16, 8,  8, 8,  2000, 8,  34};
    std::vector<std::vector<std::byte>> data;
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        data.push_back(bytesFrom(sizes[index], static_cast<unsigned>(index)));
    }
    const std::vector<Piece> pieces(data.begin(), data.end());
    riff::GatheredWriter writer;
    const auto gathered = writer.gather(pieces);
    ASSERT_EQ(gathered.size(), 1u);
    // The sizes add up to 5042, so a joined run may be longer than the 5000 bytes that count as
    // large for a single piece.
    EXPECT_EQ(gathered[0].size(), std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}));
    EXPECT_EQ(joined(gathered), joined(pieces));
}

TEST(GatheredWriter, SkipsEmptyPiecesAndStartsAfreshOnEachCall) {
    riff::GatheredWriter writer;
    EXPECT_TRUE(writer.gather({}).empty());
    const std::vector<std::byte> large = bytesFrom(small + 10, 1);
    // Empty pieces alone must give no piece at all, not one of length zero.
    const std::vector<Piece> onlyEmpty{Piece{}, Piece{}};
    EXPECT_TRUE(writer.gather(onlyEmpty).empty());
    const std::vector<std::byte> a = bytesFrom(10, 2);
    const std::vector<std::byte> b = bytesFrom(20, 3);
    const std::vector<Piece> first{Piece(a), Piece{}, Piece(large), Piece{}, Piece(b)};
    // The empty pieces beside the large one leave no trace, and 10 and 20 stay apart because the
    // large piece lies between them.
    EXPECT_EQ(sizesOf(writer.gather(first)), (std::vector<std::size_t>{10, small + 10, 20}));
    const std::vector<Piece> second{Piece(b), Piece(a)};
    const auto gathered = writer.gather(second);
    // 20 + 10 from this call only; nothing of the earlier call's runs is left in it.
    EXPECT_EQ(sizesOf(gathered), (std::vector<std::size_t>{30}));
    EXPECT_EQ(joined(gathered), joined(second));
}

TEST(GatheredWriter, WritesThePiecesOneAfterTheOtherAtTheOffset) {
    quellrec::testsupport::TempDir dir;
    // Longer than what is written, so the comparison also covers the bytes before offset 100 and
    // after the written end.
    const std::vector<std::byte> before = bytesFrom(3 * small, 200);
    writeBytes(dir.file("f"), before);
    const riff::FileDescriptor fd = riff::openFile(dir.file("f"), O_RDWR);
    const std::vector<std::vector<std::byte>> data{bytesFrom(12, 1), bytesFrom(small + 5, 2),
                                                   bytesFrom(7, 3), bytesFrom(9, 4)};
    const std::vector<Piece> pieces(data.begin(), data.end());
    riff::GatheredWriter writer;
    // Goes out as 12 bytes, the large piece, and 7 + 9 joined to 16.
    writer.write(fd.get(), pieces, 100);
    std::vector<std::byte> expected = before;
    const std::vector<std::byte> written = joined(pieces);
    std::copy(written.begin(), written.end(), expected.begin() + 100);
    EXPECT_EQ(readBytes(dir.file("f")), expected);
    // Small pieces alone: one piece of the buffer.
    const std::vector<Piece> smallOnes{Piece(data[0]), Piece(data[2])};
    // These 19 bytes end before offset 100, so the first write must still be there afterwards.
    writer.write(fd.get(), smallOnes, 0);
    const std::vector<std::byte> head = joined(smallOnes);
    std::copy(head.begin(), head.end(), expected.begin());
    EXPECT_EQ(readBytes(dir.file("f")), expected);
}

} // namespace
