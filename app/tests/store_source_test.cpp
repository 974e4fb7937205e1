// Where a store copies the working copy from: the core library's own descriptor of the file its
// flush left at the path, or, with a core library that does not tell it, the file opened by
// its name. Both ways store the same bytes with the same mode.

#include "app/flushed_file.h"
#include "app/output_store.h"

#include "lsf/lsf.h"
#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/files.h"
#include "testsupport/temp_dir.h"

#include <lumvex/core_riff_extensions.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <type_traits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace quellrec::app;
using quellrec::lsf::LSF;
using quellrec::testsupport::readFile;
using quellrec::testsupport::TempDir;
namespace fs = std::filesystem;
namespace lsftest = quellrec::lsf::test;

// The program spells the function's type itself, since it cannot include this library's header
// (the maker's library has none): the two must agree.
static_assert(std::is_same_v<FlushedFileFunction, decltype(&lumvex_core_riff_object_get_file)>);

enum class Way { libraryFile, byName };

std::string wayName(const testing::TestParamInfo<Way>& info) {
    return info.param == Way::libraryFile ? "LibraryFile" : "ByName";
}

ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_ino;
}

// A tree whose size changes with `text`, so that a flush after it rewrites the working copy.
lsftest::FileLayout layoutWith(const std::string& text) {
    lsftest::FileLayout layout;
    lsftest::ScopeLayout scope;
    lsftest::ChannelLayout channel;
    channel.extra.push_back(
        lsftest::dataChunk("TEXT", std::vector<std::uint8_t>(text.begin(), text.end())));
    scope.channels = {channel};
    layout.scope = scope;
    return layout;
}

class StoreSource : public testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        previousMask = ::umask(022);
        lsftest::writeLsf(workingPath, layoutWith("first"));
        fs::permissions(workingPath,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        settings = std::make_shared<LSF>(workingPath.string(), 1);
        if (GetParam() == Way::byName) {
            store.setFlushedFileFunction(nullptr);
        }
    }
    void TearDown() override { ::umask(previousMask); }

    fs::path stored(const std::string& name) const { return dir.file("data") / name; }

    TempDir dir;
    bool madeData = fs::create_directory(dir.file("data"));
    fs::path workingPath = dir.file("tmp.lsf");
    std::shared_ptr<LSF> settings;
    OutputStore store{dir.file("data")};
    mode_t previousMask = 0;
};

TEST_P(StoreSource, CopiesTheFlushedTreeWithItsModeAndGroupWrite) {
    store.store(settings, "m1.lsf");
    EXPECT_EQ(readFile(stored("m1.lsf")), readFile(workingPath));
    EXPECT_EQ(fs::status(stored("m1.lsf")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write |
                  fs::perms::others_read);
}

TEST_P(StoreSource, CopiesALargeTreeWhole) {
    std::vector<std::uint8_t> bytes(3 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 509);
    }
    lsftest::FileLayout layout = layoutWith("large");
    layout.scope->channels.front().extra.push_back(lsftest::dataChunk("DATA", bytes));
    settings.reset();
    lsftest::writeLsf(workingPath, layout);
    settings = std::make_shared<LSF>(workingPath.string(), 1);
    store.store(settings, "m1.lsf");
    EXPECT_EQ(readFile(stored("m1.lsf")), readFile(workingPath));
    EXPECT_GT(fs::file_size(stored("m1.lsf")), bytes.size());
}

// The working copy moved away between two stores: the library writes the next flush to a new
// file at the path, and that is what the next store copies, never the file moved away.
TEST_P(StoreSource, AfterTheWorkingCopyWasMovedAwayCopiesTheFileTheFlushLeftAtThePath) {
    settings->scopeSection()->setTime("2027-01-01T00:00:00.000000000+0000");
    store.store(settings, "m1.lsf");
    const std::string movedBytes = readFile(workingPath);
    fs::rename(workingPath, dir.file("moved.lsf"));
    const ino_t moved = inodeOf(dir.file("moved.lsf"));
    // Of the same length: but for the move, the flush would write in place.
    settings->scopeSection()->setTime("2027-01-01T00:00:00.000000001+0000");
    store.store(settings, "m2.lsf");
    EXPECT_NE(inodeOf(workingPath), moved);
    EXPECT_EQ(readFile(stored("m2.lsf")), readFile(workingPath));
    EXPECT_NE(readFile(stored("m2.lsf")), movedBytes);
    EXPECT_EQ(readFile(dir.file("moved.lsf")), movedBytes);
}

// A size change makes the library replace the working copy by a new file; the store copies the
// new one with the old one's mode.
TEST_P(StoreSource, AfterTheLibraryReplacedTheWorkingCopyCopiesTheNewFile) {
    const ino_t before = inodeOf(workingPath);
    settings->scopeSection()->setTime("a time text of some length");
    store.store(settings, "m1.lsf");
    EXPECT_NE(inodeOf(workingPath), before);
    EXPECT_EQ(readFile(stored("m1.lsf")), readFile(workingPath));
    EXPECT_EQ(fs::status(stored("m1.lsf")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write |
                  fs::perms::others_read);
}

INSTANTIATE_TEST_SUITE_P(Ways, StoreSource, testing::Values(Way::libraryFile, Way::byName),
                         wayName);

TEST(FlushedFile, TheCoreLibraryHereTellsTheFileAtThePath) {
    TempDir dir;
    const fs::path path = dir.file("tmp.lsf");
    lsftest::writeLsf(path, layoutWith("text"));
    const auto settings = std::make_shared<LSF>(path.string(), 1);
    const FlushedFileFunction function = findFlushedFileFunction();
    ASSERT_NE(function, nullptr);
    const auto file = flushedFile(function, settings->root()->object->handle());
    ASSERT_TRUE(file);
    struct stat open {};
    ASSERT_EQ(::fstat(file->fd, &open), 0);
    EXPECT_EQ(open.st_ino, inodeOf(path));
    EXPECT_EQ(file->size, static_cast<off_t>(fs::file_size(path)));
    EXPECT_EQ(file->mode, open.st_mode);
    EXPECT_FALSE(flushedFile(nullptr, settings->root()->object->handle()));
    EXPECT_FALSE(flushedFile(function, 0));
}

// What the library's function does before it hands the file over, as another process could
// do between the flush and the copy.
std::function<void(int fd)> meanwhile;

int flushedFileThen(lumvex_core_riff_object object, int* fd, std::uint64_t* size,
                    std::uint32_t* mode) {
    const int result = lumvex_core_riff_object_get_file(object, fd, size, mode);
    if (result == 0 && meanwhile) {
        meanwhile(*fd);
    }
    return result;
}

class StoreFromLibraryFile : public testing::Test {
protected:
    void SetUp() override {
        lsftest::writeLsf(workingPath, layoutWith("first"));
        settings = std::make_shared<LSF>(workingPath.string(), 1);
        store.setFlushedFileFunction(flushedFileThen);
    }
    void TearDown() override { meanwhile = nullptr; }

    TempDir dir;
    bool madeData = fs::create_directory(dir.file("data"));
    fs::path workingPath = dir.file("tmp.lsf");
    std::shared_ptr<LSF> settings;
    OutputStore store{dir.file("data")};
};

// Whatever lies at the path after the flush (here a directory, which copying by name refuses),
// the copy is the tree the flush wrote.
TEST_F(StoreFromLibraryFile, CopiesTheFlushedTreeWhateverNowLiesAtThePath) {
    std::string flushed;
    meanwhile = [&](int) {
        flushed = readFile(workingPath);
        fs::rename(workingPath, dir.file("moved.lsf"));
        fs::create_directory(workingPath);
    };
    store.store(settings, "m1.lsf");
    EXPECT_FALSE(flushed.empty());
    EXPECT_EQ(readFile(dir.file("data") / "m1.lsf"), flushed);
}

// Another process cuts the file after the flush: the copy ends before the tree's size and the
// store fails, leaving nothing under the name.
TEST_F(StoreFromLibraryFile, AFileCutAfterTheFlushFailsTheStore) {
    meanwhile = [](int fd) { ASSERT_EQ(::ftruncate(fd, 100), 0); };
    try {
        store.store(settings, "m1.lsf");
        ADD_FAILURE() << "stored";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code().value(), EIO);
        EXPECT_EQ(std::string(error.what()), "filesystem error: cannot copy: Input/output error [" +
                                                 workingPath.string() + "] [" +
                                                 (dir.file("data") / "m1.lsf").string() + "]");
    }
    EXPECT_TRUE(fs::is_empty(dir.file("data")));
    EXPECT_TRUE(store.names().empty());
}

} // namespace
