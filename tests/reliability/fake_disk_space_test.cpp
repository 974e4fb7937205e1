// The fake space query itself (support/fake_disk_space.cpp, preloaded into this test): it
// answers for its directory only, from the regular files there rounded up to whole blocks,
// and leaves every other path to the real query.

#include "lsf/tests/support/lsf_builder.h"
#include "tests/reliability/support/small_disk.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

using namespace quellrec::reliability;
namespace fs = std::filesystem;
namespace lsftest = quellrec::lsf::test;

namespace {

constexpr std::uint64_t MiB = 1048576;

// The real capacity, through statfs, which the fake leaves alone.
std::uint64_t realCapacity(const fs::path& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) {
        throw std::runtime_error("statfs failed");
    }
    // The cast widens the block count first, so the product is computed in 64 bits even where the
    // struct's fields are narrower.
    return static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
}

// One row gives the disk's settings, the size of each file to write, and the byte counts the query
// must then show. The reserve comes last with a default of 0, so rows without one leave it out.
struct Case {
    const char* what;
    std::uint64_t capacity;
    std::vector<std::uint64_t> sizes;
    std::uint64_t capacityShown;
    std::uint64_t free;
    std::uint64_t available;
    std::uint64_t reserved = 0;
};

TEST(FakeDiskSpace, AnswersForItsDirectoryFromTheFilesThere) {
    // Expected values count blocks of 4096 bytes. Sizes 0, 1, 4096 and 4097 take 0 + 1 + 1 + 2 = 4
    // blocks. In the 8192-byte disk, 3 blocks are wanted where 2 exist, so free must stop at 0
    // instead of wrapping round. A capacity of 10000 is cut to 2 blocks, 8192, and one file leaves
    // 4096. A reserve of 20000 exceeds the 12288 free, so available is 0.
    const Case cases[] = {
        {"empty", 1100 * MiB, {}, 1100 * MiB, 1100 * MiB, 1100 * MiB},
        {"each file in whole blocks",
         1100 * MiB,
         {0, 1, 4096, 4097},
         1100 * MiB,
         1100 * MiB - 4 * 4096,
         1100 * MiB - 4 * 4096},
        {"more files than room", 8192, {4096, 4097}, 8192, 0, 0},
        {"capacity in whole blocks", 10000, {1}, 8192, 4096, 4096},
        {"reserved blocks are free but not available",
         1100 * MiB,
         {4096},
         1100 * MiB,
         1100 * MiB - 4096,
         1100 * MiB - 4096 - 50 * MiB,
         50 * MiB},
        {"reserve in whole blocks, never below nothing", 16384, {4096}, 16384, 12288, 0, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quellrec::testsupport::TempDir root;
        const fs::path directory = root.file("disk");
        FakeSpaceDisk disk(directory, c.capacity, c.reserved);
        ASSERT_EQ(disk.problem(), "");
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            std::ofstream(directory / std::to_string(i)) << std::string(c.sizes[i], 'x');
        }
        // Neither a subdirectory nor what it holds takes the disk's space.
        fs::create_directory(directory / "sub");
        // Counted by mistake, this file would take 256 blocks and upset the free space of every
        // row that has any.
        std::ofstream(directory / "sub" / "file") << std::string(MiB, 'x');

        // The second spelling names the same directory through its child, so a plain comparison of
        // path text would miss it. It resolves only because the subdirectory was made above.
        for (const fs::path& spelling : {directory, directory / "sub" / ".."}) {
            const fs::space_info space = fs::space(spelling);
            EXPECT_EQ(space.capacity, c.capacityShown) << spelling;
            EXPECT_EQ(space.free, c.free) << spelling;
            EXPECT_EQ(space.available, c.available) << spelling;
        }
        // This is a separate library function from the descriptor query below, so each needs its
        // own check.
        struct statvfs64 info {};
        ASSERT_EQ(::statvfs64(directory.c_str(), &info), 0);
        EXPECT_EQ(info.f_bavail * info.f_frsize, c.available);
        // Through a descriptor of the directory, as the logger asks.
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct statvfs opened {};
        // A failure here must not leave the test, or the descriptor would stay open.
        EXPECT_EQ(::fstatvfs(fd, &opened), 0);
        EXPECT_EQ(opened.f_bavail * opened.f_frsize, c.available);
        ::close(fd);

        // The fake covers neither the parent nor a child of its directory.
        EXPECT_EQ(fs::space(root.path()).capacity, realCapacity(root.path()));
        EXPECT_EQ(fs::space(directory / "sub").capacity, realCapacity(directory));
    }
}

TEST(FakeDiskSpace, RealAnswersWhileNotConfigured) {
    quellrec::testsupport::TempDir root;
    const fs::path directory = root.file("disk");
    {
        FakeSpaceDisk disk(directory, 8192);
        // Shows that the fake was in force, so the check after the block proves that destroying
        // the disk ended it.
        ASSERT_EQ(fs::space(directory).capacity, 8192u);
    }
    EXPECT_EQ(fs::space(directory).capacity, realCapacity(directory));
}

// A mistyped setting fails every query rather than quietly showing the real disk.
TEST(FakeDiskSpace, MalformedSettingFailsTheQuery) {
    quellrec::testsupport::TempDir root;
    const std::string directory = root.path().string();
    // In turn: no colon, no number, a letter after the digits, and no directory.
    for (const std::string& value :
         std::vector<std::string>{directory, directory + ":", directory + ":12x", ":4096"}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(::setenv("QUELLREC_FAKE_DISK", value.c_str(), 1), 0);
        std::error_code error;
        const fs::space_info space = fs::space(root.path(), error);
        // On failure this overload reports through the error code and sets the sizes to -1 instead
        // of throwing.
        EXPECT_EQ(space.capacity, static_cast<std::uintmax_t>(-1));
        EXPECT_EQ(error, std::errc::invalid_argument);
        ::unsetenv("QUELLREC_FAKE_DISK");
    }
    for (const char* reserve : {"", "12x", "-1"}) {
        SCOPED_TRACE(reserve);
        FakeSpaceDisk disk(root.path(), 8192);
        // Set after the disk is built, so that only the reserve is malformed while the disk's own
        // setting stays valid.
        ASSERT_EQ(::setenv("QUELLREC_FAKE_DISK_RESERVED", reserve, 1), 0);
        std::error_code error;
        EXPECT_EQ(fs::space(root.path(), error).capacity, static_cast<std::uintmax_t>(-1));
        EXPECT_EQ(error, std::errc::invalid_argument);
    }
    // Each disk ended with its pass of the loop, so the real answer must be back.
    EXPECT_EQ(fs::space(root.path()).capacity, realCapacity(root.path()));
}

} // namespace
