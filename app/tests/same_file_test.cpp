/*
 * Checks that isSameFile goes by the file a path leads to, not by spelling or content, using a new
 * directory of files, links and a subdirectory for each test.
 */
#include "app/same_file.h"

#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

using namespace quellrec::app;

class SameFile : public testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir.file("a")) << "a";
        std::ofstream(dir.file("b")) << "a"; // same content, another file
        fs::create_hard_link(dir.file("a"), dir.file("hard"));
        // A relative target is resolved from the link's own directory, not the test's working
        // directory.
        fs::create_symlink("a", dir.file("soft"));
        fs::create_symlink("missing", dir.file("dangling"));
        fs::create_directory(dir.file("sub"));
    }
    quellrec::testsupport::TempDir dir;
};

TEST_F(SameFile, OneFileHoweverItIsReached) {
    EXPECT_TRUE(isSameFile(dir.file("a"), dir.file("a")));
    EXPECT_TRUE(isSameFile(dir.file("a"), dir.path() / "." / "a"));
    // Joining keeps the dots as written, so this lookup needs sub to exist.
    EXPECT_TRUE(isSameFile(dir.file("a"), dir.path() / "sub" / ".." / "a"));
    EXPECT_TRUE(isSameFile(dir.file("a"), dir.file("hard")));
    EXPECT_TRUE(isSameFile(dir.file("soft"), dir.file("a")));
    EXPECT_TRUE(isSameFile(dir.file("sub"), dir.path() / "sub" / "."));
}

TEST_F(SameFile, DifferentOrMissingFilesAreNotTheSame) {
    EXPECT_FALSE(isSameFile(dir.file("a"), dir.file("b")));
    EXPECT_FALSE(isSameFile(dir.file("a"), dir.file("missing")));
    // Equal spelling is not enough: where no file exists the answer is false, not an exception.
    EXPECT_FALSE(isSameFile(dir.file("missing"), dir.file("missing")));
    EXPECT_FALSE(isSameFile(dir.file("dangling"), dir.file("missing")));
    EXPECT_FALSE(isSameFile(dir.file("dangling"), dir.file("dangling")));
    EXPECT_FALSE(isSameFile("", ""));
    // Looking up a name under a regular file fails with ENOTDIR, not ENOENT.
    EXPECT_FALSE(isSameFile(dir.file("a") / "below-a-file", dir.file("a") / "below-a-file"));
}

} // namespace
