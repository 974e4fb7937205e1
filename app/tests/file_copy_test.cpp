/*
 * Checks the copying of file data between two open descriptors, and of a whole file between two
 * paths. The descriptor tests write a source, open it together with a target through one helper,
 * and then compare the returned error number (0 for success) and the bytes that arrived. The path
 * test expects an exception instead, and compares its whole text and its code.
 */
#include "app/file_copy.h"

#include "testsupport/files.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace quellrec::app;
using quellrec::testsupport::readFile;
using quellrec::testsupport::TempDir;

struct Copy {
    quellrec::handle::FileDescriptor from;
    quellrec::handle::FileDescriptor to;
};

// Braced initializers run from left to right, so the source is opened before the target is created
// or emptied.
Copy openPair(const fs::path& source, const fs::path& target) {
    return {openFile(source, O_RDONLY), openFile(target, O_WRONLY | O_CREAT | O_TRUNC, 0644)};
}

TEST(CopyFileData, CopiesTheWholeSizeAndNothingBeyond) {
    TempDir dir;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes it;
    // the bytes are in the file before it is opened for the copy.
    std::ofstream(dir.file("source")) << std::string(300000, 'a') << "tail";
    const Copy copy = openPair(dir.file("source"), dir.file("target"));
    // The file holds 300004 bytes but 300000 are asked for, so the four bytes of "tail" must stay
    // out of the target.
    EXPECT_EQ(copyFileData(copy.from.get(), copy.to.get(), 300000), 0);
    EXPECT_EQ(readFile(dir.file("target")), std::string(300000, 'a'));
}

// The working copy shrank after its size was taken (another process truncated it): what is
// copied is not the file that was flushed, and the copy must not pass for whole.
TEST(CopyFileData, ASourceEndingBeforeItsSizeIsAnError) {
    TempDir dir;
    std::ofstream(dir.file("source")) << std::string(5000, 'a');
    const Copy copy = openPair(dir.file("source"), dir.file("target"));
    struct stat status {};
    ASSERT_EQ(::fstat(copy.from.get(), &status), 0);
    // The size was taken as 5000 just before; the open descriptor now reaches the end after 1000
    // bytes.
    ASSERT_EQ(::truncate(dir.file("source").c_str(), 1000), 0);
    EXPECT_EQ(copyFileData(copy.from.get(), copy.to.get(), status.st_size), EIO);
    ASSERT_EQ(::truncate(dir.file("source").c_str(), 0), 0);
    // With the source emptied there is not a single byte to read, and that too must be an error,
    // not an empty copy.
    EXPECT_EQ(copyFileData(copy.from.get(), copy.to.get(), status.st_size), EIO);
}

// Between two file systems the kernel may refuse to copy; the buffer that then carries the
// bytes must tell a short source just the same.
TEST(CopyFileData, ASourceEndingBeforeItsSizeIsAnErrorThroughTheBufferToo) {
    TempDir dir;
    struct stat here {};
    struct stat there {};
    // The copy has to cross from one device to another, so the test runs only where /dev/shm
    // exists and its device number differs from the temporary directory's.
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    const TempDir other("quellrec-copy", "/dev/shm");
    std::ofstream(other.file("source")) << std::string(5000, 'a');
    const Copy copy = openPair(other.file("source"), dir.file("target"));
    EXPECT_EQ(copyFileData(copy.from.get(), copy.to.get(), 5000), 0);
    EXPECT_EQ(readFile(dir.file("target")), std::string(5000, 'a'));
    // Whether the copy starts at the beginning or goes on from the descriptors' offsets, 5000
    // bytes cannot yield 9000.
    EXPECT_EQ(copyFileData(copy.from.get(), copy.to.get(), 9000), EIO);
}

TEST(CopyFileContents, FailsInTheWordsOfTheStandardCopyWithBothPaths) {
    TempDir dir;
    std::ofstream(dir.file("source")) << "data";
    try {
        // The directory "missing" is never created, so it is the target that fails with ENOENT;
        // the source exists, yet the message must name both.
        copyFileContents(dir.file("source"), dir.file("missing") / "target");
        FAIL() << "copied";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "filesystem error: cannot copy file: No such file or directory [" +
                      dir.file("source").string() + "] [" +
                      (dir.file("missing") / "target").string() + "]");
        EXPECT_EQ(error.code().value(), ENOENT);
    }
    copyFileContents(dir.file("source"), dir.file("target"));
    EXPECT_EQ(readFile(dir.file("target")), "data");
}

} // namespace
