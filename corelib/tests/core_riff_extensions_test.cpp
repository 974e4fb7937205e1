// The core library's additions: lumvex_core_riff_object_get_file, the file that holds the tree
// at the path as the object holds it open, whatever the flushes did to the path; and
// lumvex_core_riff_chunk_set_data_lent, data taken from the caller's bytes until a flush.

#include <lumvex/core_riff.h>
#include <lumvex/core_riff_extensions.h>

#include "corelib/riff_tree.h"

#include "corelib/tests/byte_files.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using riff::makeId;

// The descriptor starts at -1, so that a failed query is caught by the check for a descriptor of
// at least 0 in expectFileAtPath(). The mode is the whole st_mode, file type included, which is
// why tests mask it with 07777 to compare permissions.
struct FileInfo {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;
};

// What the file behind a descriptor holds, read at offsets (its position is the library's).
std::vector<std::byte> readAt(int fd, std::uint64_t size) {
    std::vector<std::byte> bytes(size);
    std::uint64_t done = 0;
    // pread may return fewer bytes than asked for, so the loop goes on from what has arrived. An
    // error or an early end of file records a failure and leaves the remaining bytes zero.
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (got <= 0) {
            ADD_FAILURE() << "read ended after " << done << " of " << size << " bytes";
            break;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return bytes;
}

struct stat statusOf(int fd) {
    // Zeroed, so that a failed call gives defined values. The check is an EXPECT because gtest's
    // ASSERT macros can only return from void functions.
    struct stat status {};
    EXPECT_EQ(::fstat(fd, &status), 0);
    return status;
}

// Looks the path up anew on each call, so after a rename or a rewriting flush it describes
// whichever file has the name now, unlike the overload for a descriptor.
struct stat statusOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status;
}

class CoreRiffFile : public testing::Test {
protected:
    // Builds root, "INST" list, then "TIMS" (34 bytes) and "DATA" (102401 bytes, odd, so a pad
    // byte follows). The file is written and given its mode before it is opened, because the tests
    // compare the mode that the object reports.
    void SetUp() override {
        riff::Tree tree;
        riff::Chunk& inst = tree.root().addList(makeId("INST"));
        inst.addText(makeId("TIMS"), "2026-12-31T05:00:00.123456789+0100");
        // Above what the library copies into memory: read from the file until written.
        inst.addText(makeId("DATA"), std::string(100 * 1024 + 1, 'd'));
        tree.writeFile(path);
        ::chmod(path.c_str(), 0640);
        ASSERT_EQ(lumvex_core_riff_open_file(path.c_str(), 1, &object), 0);
        inst_ = lumvex_core_riff_chunk_get_child(lumvex_core_riff_object_get_root_chunk(object), 0);
        ASSERT_NE(inst_, 0U);
    }
    // gtest runs this even when SetUp() stopped at a failed ASSERT, so the object may never have
    // been opened.
    void TearDown() override {
        if (object != 0) {
            EXPECT_EQ(lumvex_core_riff_close(object), 0);
        }
    }

    FileInfo file() {
        FileInfo info;
        EXPECT_EQ(lumvex_core_riff_object_get_file(object, &info.fd, &info.size, &info.mode), 0);
        return info;
    }

    // The file named by the path is the one the object reports, and holds what it says.
    void expectFileAtPath() {
        const FileInfo info = file();
        ASSERT_GE(info.fd, 0);
        const struct stat atPath = statusOf(path);
        const struct stat open = statusOf(info.fd);
        // An inode number is unique only within its device, so both must agree before the two
        // count as the same file.
        EXPECT_EQ(open.st_dev, atPath.st_dev);
        EXPECT_EQ(open.st_ino, atPath.st_ino);
        EXPECT_EQ(info.size, static_cast<std::uint64_t>(atPath.st_size));
        EXPECT_EQ(info.mode, atPath.st_mode);
        EXPECT_EQ(readAt(info.fd, info.size), readBytes(path));
    }

    // Sets the size first, since writing data replaces bytes only within the present size. A text
    // of 34 bytes keeps the size and lets the flush work in place; any other length changes the
    // layout and forces a rewrite. A failed ASSERT here leaves only this helper, not the calling
    // test.
    void writeTime(std::string_view text) {
        const lumvex_core_riff_chunk time = lumvex_core_riff_chunk_get_child(inst_, 0);
        const auto count = static_cast<uint32_t>(text.size());
        ASSERT_EQ(lumvex_core_riff_chunk_set_data_size(time, count), 0);
        ASSERT_EQ(lumvex_core_riff_chunk_set_data(time, text.data(), count, 0), 0);
    }

    // Declared before `path`, whose initializer uses it: members are initialized in the order of
    // their declaration.
    quellrec::testsupport::TempDir dir;
    std::filesystem::path path = dir.file("tmp.lsf");
    lumvex_core_riff_object object = 0;
    lumvex_core_riff_chunk inst_ = 0;
};

TEST_F(CoreRiffFile, IsTheOpenedFileUntilAFlush) {
    expectFileAtPath();
    EXPECT_EQ(file().mode & 07777, 0640U);
}

// The new time has 34 bytes like the old one, so no chunk moves and the flush can overwrite the
// open file: descriptor and size stay, and the new text is found through that descriptor.
TEST_F(CoreRiffFile, AfterAnInPlaceFlushHoldsTheTreeThroughTheSameDescriptor) {
    const FileInfo before = file();
    writeTime("2027-01-01T00:00:00.000000001+0100");
    ASSERT_EQ(lumvex_core_riff_flush(object), 0);
    const FileInfo after = file();
    EXPECT_EQ(after.fd, before.fd);
    EXPECT_EQ(after.size, before.size);
    expectFileAtPath();
    const std::vector<std::byte> bytes = readAt(after.fd, after.size);
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_NE(text.find("2027-01-01T00:00:00.000000001+0100"), std::string::npos);
}

// The text shrinks from 34 to 24 bytes, so everything behind it moves and the tree goes into a new
// file with another inode. The old permissions must be carried over to it.
TEST_F(CoreRiffFile, AfterARewriteIsTheNewFileAtThePathWithItsSize) {
    const struct stat old = statusOf(path);
    writeTime("a time of another length");
    ASSERT_EQ(lumvex_core_riff_flush(object), 0);
    const FileInfo info = file();
    EXPECT_NE(statusOf(info.fd).st_ino, old.st_ino);
    EXPECT_NE(info.size, static_cast<std::uint64_t>(old.st_size));
    EXPECT_EQ(info.mode & 07777, 0640U);
    expectFileAtPath();
}

TEST_F(CoreRiffFile, AfterTheFileWasRenamedAwayIsTheFileTheFlushLeftAtThePath) {
    // A descriptor kept from before would now name the file moved away, which no longer holds
    // the tree's next flush.
    const std::filesystem::path moved = dir.file("moved.lsf");
    std::filesystem::rename(path, moved);
    const std::vector<std::byte> movedBytes = readBytes(moved);
    // The length is unchanged, so only the rename stands in the way of a flush in place. Writing
    // through the old descriptor would change the moved file, which the comparison with
    // `movedBytes` rules out.
    writeTime("2027-01-01T00:00:00.000000002+0100");
    ASSERT_EQ(lumvex_core_riff_flush(object), 0);
    const FileInfo after = file();
    EXPECT_NE(statusOf(after.fd).st_ino, statusOf(moved).st_ino);
    expectFileAtPath();
    EXPECT_EQ(readBytes(moved), movedBytes);
    EXPECT_NE(readAt(after.fd, after.size), movedBytes);
}

// The mode changes behind the object's back after opening, so a value remembered from the open
// would still be 0640.
TEST_F(CoreRiffFile, TellsTheModeTheLastFlushSaw) {
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    writeTime("2027-01-01T00:00:00.000000003+0100");
    ASSERT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(file().mode & 07777, 0600U);
    expectFileAtPath();
}

TEST_F(CoreRiffFile, RefusesBadArgumentsAndLeavesTheOutputs) {
    // Values that no successful call would plausibly give, so that any store into an output before
    // the arguments are refused shows up at the end.
    int fd = -7;
    std::uint64_t size = 7;
    std::uint32_t mode = 7;
    EXPECT_NE(lumvex_core_riff_object_get_file(0, &fd, &size, &mode), 0);
    EXPECT_NE(lumvex_core_riff_object_get_file(object, nullptr, &size, &mode), 0);
    EXPECT_NE(lumvex_core_riff_object_get_file(object, &fd, nullptr, &mode), 0);
    EXPECT_NE(lumvex_core_riff_object_get_file(object, &fd, &size, nullptr), 0);
    EXPECT_EQ(fd, -7);
    EXPECT_EQ(size, 7U);
    EXPECT_EQ(mode, 7U);
}

// The number after the colon selects the call that fails: the first returns 0, the second 5, the
// third 0 again. The checks are EXPECTs, so a failing one still reaches the unsetenv; otherwise
// the switch would stay set for later tests in this process.
TEST_F(CoreRiffFile, TheFailureSwitchMakesItFail) {
    ::setenv("LUMVEX_CORE_FAIL", "lumvex_core_riff_object_get_file:2", 1);
    int fd = -7;
    std::uint64_t size = 7;
    std::uint32_t mode = 7;
    EXPECT_EQ(lumvex_core_riff_object_get_file(object, &fd, &size, &mode), 0);
    // The first call stored a real descriptor, so the marker is set again to show that the failing
    // call leaves the output alone.
    fd = -7;
    EXPECT_EQ(lumvex_core_riff_object_get_file(object, &fd, &size, &mode), 5);
    EXPECT_EQ(fd, -7);
    EXPECT_EQ(lumvex_core_riff_object_get_file(object, &fd, &size, &mode), 0);
    ::unsetenv("LUMVEX_CORE_FAIL");
}

// Opening with mode 2 succeeds although the path has no file. Until a flush creates one there is
// no descriptor to report, so the query fails and leaves `fd` as it was.
TEST(CoreRiffFileCreated, NoneBeforeTheFirstFlushOfAMissingPath) {
    quellrec::testsupport::TempDir dir;
    const std::filesystem::path path = dir.file("new.lsf");
    lumvex_core_riff_object object = 0;
    ASSERT_EQ(lumvex_core_riff_open_file(path.c_str(), 2, &object), 0);
    int fd = -7;
    std::uint64_t size = 7;
    std::uint32_t mode = 7;
    EXPECT_NE(lumvex_core_riff_object_get_file(object, &fd, &size, &mode), 0);
    EXPECT_EQ(fd, -7);
    ASSERT_EQ(lumvex_core_riff_flush(object), 0);
    ASSERT_EQ(lumvex_core_riff_object_get_file(object, &fd, &size, &mode), 0);
    EXPECT_EQ(size, std::filesystem::file_size(path));
    EXPECT_EQ(readAt(fd, size), readBytes(path));
    EXPECT_EQ(lumvex_core_riff_close(object), 0);
}

// A file whose "DATA" is larger than the library copies into memory when it opens it.
class CoreRiffLent : public testing::Test {
protected:
    // Here both chunks lie directly in the root, so "DATA" is child 1. It is the last chunk of the
    // file, which onDisk() relies on.
    void SetUp() override {
        riff::Tree tree;
        tree.root().addText(makeId("TIMS"), "2026-12-31T05:00:00.123456789+0100");
        tree.root().addText(makeId("DATA"), std::string(size, 'd'));
        tree.writeFile(path);
        ASSERT_EQ(lumvex_core_riff_open_file(path.c_str(), 1, &object), 0);
        data = lumvex_core_riff_chunk_get_child(lumvex_core_riff_object_get_root_chunk(object), 1);
        ASSERT_NE(data, 0U);
    }
    void TearDown() override {
        if (object != 0) {
            EXPECT_EQ(lumvex_core_riff_close(object), 0);
        }
    }

    // The file's "DATA" bytes, read from the file itself.
    std::string onDisk() const {
        const std::vector<std::byte> file = readBytes(path);
        // "DATA" comes last and its size is even, so no pad follows and its bytes are exactly the
        // last `size` bytes of the file. This holds even after "TIMS" changes its length; an odd
        // `size` would shift the result by one.
        const std::size_t at = file.size() - size;
        return std::string(reinterpret_cast<const char*>(file.data()) + at, size);
    }
    // Asks the library for the data, wherever it keeps them now: in its memory, in the lent buffer
    // or in the file. Comparing this with onDisk() tells unflushed data from flushed data.
    std::string inLibrary() const {
        std::string text(size, '\0');
        EXPECT_EQ(lumvex_core_riff_chunk_get_data(data, text.data(), size, 0), 0);
        return text;
    }

    static constexpr std::uint32_t size = 100 * 1024;
    quellrec::testsupport::TempDir dir;
    std::filesystem::path path = dir.file("tmp.lsf");
    lumvex_core_riff_object object = 0;
    lumvex_core_riff_chunk data = 0;
    // The buffer that tests lend. As a fixture member it outlives the object, which TearDown()
    // closes before members are destroyed.
    std::string samples = std::string(size, 's');
};

TEST_F(CoreRiffLent, AreFlushedInPlaceAndThenReadFromTheFile) {
    const struct stat before = statusOf(path);
    // Sets the size the chunk already has, which must not count as a layout change: the inode
    // check below expects a flush in place.
    ASSERT_EQ(lumvex_core_riff_chunk_set_data_size(data, size), 0);
    ASSERT_EQ(lumvex_core_riff_chunk_set_data_lent(data, samples.data(), size, 0), 0);
    EXPECT_EQ(inLibrary(), samples);
    ASSERT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(statusOf(path).st_ino, before.st_ino);
    EXPECT_EQ(onDisk(), samples);
    // Given back at the flush: the caller's next use of its buffer changes nothing here.
    const std::string flushed = samples;
    // Assigning the same length reuses the string's storage, so a library still pointing at the
    // lent buffer would now read 'n'. The second flush checks the same for the file.
    samples.assign(size, 'n');
    EXPECT_EQ(inLibrary(), flushed);
    ASSERT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(onDisk(), flushed);
}

TEST_F(CoreRiffLent, UntilAFlushTheyAreTheCallersBytes) {
    ASSERT_EQ(lumvex_core_riff_chunk_set_data_lent(data, samples.data(), size, 0), 0);
    // Callers must leave lent bytes unchanged; breaking that rule here is what shows that the
    // library reads the buffer itself and made no copy, both before and during the flush.
    samples[7] = 'X';
    EXPECT_EQ(inLibrary()[7], 'X');
    ASSERT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(onDisk()[7], 'X');
}

TEST_F(CoreRiffLent, AreWrittenByARewritingFlushToo) {
    ASSERT_EQ(lumvex_core_riff_chunk_set_data_lent(data, samples.data(), size, 0), 0);
    const lumvex_core_riff_chunk time =
        lumvex_core_riff_chunk_get_child(lumvex_core_riff_object_get_root_chunk(object), 0);
    // Cutting "TIMS" from 34 bytes to 3 and a pad byte moves "DATA" 30 bytes towards the start, so
    // the file cannot be patched in place and the lent bytes must go into the new file.
    ASSERT_EQ(lumvex_core_riff_chunk_set_data_size(time, 3), 0);
    const ino_t before = statusOf(path).st_ino;
    ASSERT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_NE(statusOf(path).st_ino, before);
    EXPECT_EQ(onDisk(), samples);
    // A rewrite ends the loan as a flush in place does: reusing the buffer no longer affects what
    // the library returns.
    samples.assign(size, 'n');
    EXPECT_EQ(inLibrary(), std::string(size, 's'));
}

TEST_F(CoreRiffLent, AFailedFlushKeepsThemForTheNextOne) {
    ASSERT_EQ(lumvex_core_riff_chunk_set_data_lent(data, samples.data(), size, 0), 0);
    ::setenv("LUMVEX_CORE_FAIL", "lumvex_core_riff_flush:1", 1);
    // The switch fails only the first flush, which must leave the file untouched and the loan in
    // force. The second succeeds with the switch still set and writes the lent bytes, so the
    // caller has to keep them valid after a failure.
    EXPECT_NE(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(onDisk(), std::string(size, 'd'));
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    ::unsetenv("LUMVEX_CORE_FAIL");
    EXPECT_EQ(onDisk(), samples);
}

TEST_F(CoreRiffLent, APartIsCopiedAsBySetData) {
    // Ten bytes at offset 5 are not the whole data, so they are copied at once, and overwriting
    // `samples` before the flush has no effect. The file then holds 5 old bytes, 10 new ones and
    // 102385 old ones.
    ASSERT_EQ(lumvex_core_riff_chunk_set_data_lent(data, samples.data(), 10, 5), 0);
    samples.assign(size, 'n');
    ASSERT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(onDisk(), std::string(5, 'd') + std::string(10, 's') + std::string(size - 15, 'd'));
}

TEST_F(CoreRiffLent, RefusesWhatSetDataRefusesAndFailsOnTheSwitch) {
    // Offset 1 plus 102400 bytes ends one byte past the data. The next two calls pass a null
    // buffer and a list, which has no data of its own to set.
    EXPECT_EQ(lumvex_core_riff_chunk_set_data_lent(data, samples.data(), size, 1), 1);
    EXPECT_EQ(lumvex_core_riff_chunk_set_data_lent(data, nullptr, size, 0), 1);
    EXPECT_EQ(lumvex_core_riff_chunk_set_data_lent(lumvex_core_riff_object_get_root_chunk(object),
                                                   samples.data(), 4, 0),
              1);
    ::setenv("LUMVEX_CORE_FAIL", "lumvex_core_riff_chunk_set_data_lent", 1);
    EXPECT_EQ(lumvex_core_riff_chunk_set_data_lent(data, samples.data(), size, 0), 5);
    ::unsetenv("LUMVEX_CORE_FAIL");
    // Flushing afterwards shows that none of the refused calls left a loan or a partial change
    // behind: the file still holds only 'd'.
    ASSERT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(onDisk(), std::string(size, 'd'));
}

} // namespace
