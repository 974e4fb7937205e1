#include "app/output_store.h"

#include "lsf/lsf.h"
#include "lsf/measurement_name.h"
#include "lsf/tests/support/core_failure.h"
#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/files.h"
#include "testsupport/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string_view>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace quellrec::lsf;
using namespace quellrec::app;
} // namespace

namespace fs = std::filesystem;
namespace lsftest = quellrec::lsf::test;
using quellrec::testsupport::readFile;
using quellrec::testsupport::TempDir;
using testing::ElementsAre;

namespace {

constexpr std::uintmax_t GiB = 1073741824;

// Names that sort in the order of their numbers.
std::string ringName(int number) {
    std::string digits = std::to_string(number);
    return std::string(6 - digits.size(), '0') + digits + ".lsf";
}

void touch(const fs::path& path, const std::string& content = "x") {
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> listed(const OutputStore& store) {
    std::vector<std::string> names;
    for (const auto& name : store.names()) {
        names.push_back(name.string());
    }
    return names;
}

// A disk whose free and available space are whatever the test sets (free at least the
// available space unless set apart); counts the queries.
struct FakeDisk {
    std::uintmax_t available = 2 * GiB;
    std::optional<std::uintmax_t> free;
    int queries = 0;
    OutputStore::SpaceQuery query() {
        return [this](const fs::path&) {
            ++queries;
            return fs::space_info{4 * GiB, free.value_or(available), available};
        };
    }
};

TEST(OutputStoreListing, ListsEveryEntrySortedByName) {
    TempDir dir;
    touch(dir.file("2024-05-17T09-03-27-000000001+0200_1.lsf"));
    touch(dir.file("2023-01-01T00-00-00-000000000+0000_1.lsf"));
    touch(dir.file("notes.txt"));
    fs::create_directory(dir.file("Z-subdir"));
    touch(dir.file(".notes.part"));
    fs::create_symlink("nowhere", dir.file("link"));
    OutputStore store(dir.path());
    EXPECT_THAT(listed(store),
                ElementsAre(".notes.part", "2023-01-01T00-00-00-000000000+0000_1.lsf",
                            "2024-05-17T09-03-27-000000001+0200_1.lsf", "Z-subdir", "link",
                            "notes.txt"));
}

TEST(OutputStoreListing, DeletesOnlyTheHiddenCopiesItMakesItself) {
    TempDir dir;
    const std::string measurement = "2025-01-01T00-00-00-000000000+0000_1.lsf";
    const std::string leftover = "." + measurement + ".part";
    touch(dir.file(leftover));
    touch(dir.file(".2025-01-01T00-00-00-000000000-0830_4294967295.lsf.part"));
    // Near misses, which are not the store's and stay listed.
    const std::vector<std::string> foreign = {
        "." + measurement,                                   // no ".part"
        measurement + ".part",                               // no leading "."
        ".2025-01-01T00-00-00-000000000+0000_.lsf.part",     // no serial number
        ".2025-01-01T00-00-00-000000000_1.lsf.part",         // no UTC offset
        ".2025-01-01T00-00-00-00000000+0000_1.lsf.part",     // eight digits of fraction
        ".2025-01-01T00:00:00.000000000+0000_1.lsf.part",    // the time text, not the name
        ".2025-01-01T00-00-00-000000000+0000_1x.lsf.part",   // a serial that is not a number
        ".2025-01-01T00-00-00-000000000+0000_1.lsf.part.1"}; // something after it
    for (const auto& name : foreign) {
        touch(dir.file(name));
    }
    // Named as a leftover but not a file the store writes: a directory and a link, whose
    // target must survive.
    const std::string directoryName = ".2025-01-02T00-00-00-000000000+0000_1.lsf.part";
    const std::string linkName = ".2025-01-03T00-00-00-000000000+0000_1.lsf.part";
    fs::create_directory(dir.file(directoryName));
    touch(dir.file("target"));
    fs::create_symlink("target", dir.file(linkName));

    OutputStore store(dir.path());
    EXPECT_FALSE(fs::exists(dir.file(leftover)));
    EXPECT_FALSE(fs::exists(dir.file(".2025-01-01T00-00-00-000000000-0830_4294967295.lsf.part")));
    std::vector<std::string> expected = foreign;
    expected.insert(expected.end(), {directoryName, linkName, "target"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed(store), expected);
    for (const auto& name : expected) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir.file(name)))) << name;
    }
    EXPECT_TRUE(fs::exists(dir.file(linkName)));
}

TEST(OutputStoreListing, LinearRecorderIsRidOfLeftoversToo) {
    TempDir dir;
    touch(dir.file(".2025-01-01T00-00-00-000000000+0000_1.lsf.part"), std::string(4096, 'x'));
    touch(dir.file("2025-01-01T00-00-00-000000000+0000_1.lsf"));
    FakeDisk disk;
    disk.available = GiB;
    OutputStore store(dir.path(), disk.query());
    EXPECT_TRUE(store.ensureSpace(true));
    EXPECT_THAT(listed(store), ElementsAre("2025-01-01T00-00-00-000000000+0000_1.lsf"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST(OutputStoreListing, MissingDirectoryIsAFileSystemErrorAndIsNotCreated) {
    TempDir dir;
    try {
        OutputStore store(dir.file("data"));
        FAIL() << "no exception";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
    EXPECT_FALSE(fs::exists(dir.file("data")));
}

class OutputStoreRing : public testing::Test {
protected:
    TempDir dir;
    FakeDisk disk;
};

TEST_F(OutputStoreRing, TenThousandNamesFitAndTheNextRoundDeletesExactlyTheOldest) {
    for (int i = 0; i < 10000; ++i) {
        touch(dir.file(ringName(i)));
    }
    OutputStore store(dir.path(), disk.query());
    EXPECT_TRUE(store.ensureSpace(false));
    EXPECT_EQ(store.names().size(), 10000u);

    const fs::path settingsPath =
        dir.path().parent_path() / (dir.path().filename().string() + ".lsf");
    lsftest::writeLsf(settingsPath, {});
    auto settings = std::make_shared<LSF>(settingsPath.string(), 1);
    store.store(settings, ringName(10000));
    EXPECT_EQ(store.names().size(), 10001u);

    EXPECT_TRUE(store.ensureSpace(false));
    EXPECT_EQ(store.names().size(), 10000u);
    EXPECT_EQ(store.names().front(), ringName(1));
    EXPECT_FALSE(fs::exists(dir.file(ringName(0))));
    EXPECT_TRUE(fs::exists(dir.file(ringName(1))));
    fs::remove(settingsPath);
}

TEST_F(OutputStoreRing, DeletesForeignEntriesInNameOrderAndDropsWhatCannotGo) {
    touch(dir.file("a-note.txt"));
    fs::create_directory(dir.file("b-full"));
    touch(dir.file("b-full") / "inside");
    fs::create_directory(dir.file("c-empty"));
    touch(dir.file("d-measurement.lsf"));
    OutputStore store(dir.path(), [this, &dir = dir](const fs::path&) {
        // Room comes once at most two entries are left in the directory.
        const auto count = std::distance(fs::directory_iterator(dir.path()), {});
        ++disk.queries;
        const std::uintmax_t available = count <= 2 ? 2 * GiB : 0;
        return fs::space_info{4 * GiB, available, available};
    });
    fs::remove(dir.file("d-measurement.lsf")); // gone meanwhile: stays listed until its turn
    touch(dir.file("e-later.lsf"));            // added meanwhile: never listed

    EXPECT_TRUE(store.ensureSpace(false));
    // "a-note.txt" and "c-empty" were deleted, "b-full" could not be and was dropped.
    EXPECT_THAT(listed(store), ElementsAre("d-measurement.lsf"));
    EXPECT_FALSE(fs::exists(dir.file("a-note.txt")));
    EXPECT_TRUE(fs::exists(dir.file("b-full") / "inside"));
    EXPECT_FALSE(fs::exists(dir.file("c-empty")));
    EXPECT_TRUE(fs::exists(dir.file("e-later.lsf")));
}

TEST_F(OutputStoreRing, NoRoomEvenWhenEmptiedDeletesEverythingThenDiskFull) {
    touch(dir.file("1.lsf"));
    touch(dir.file("2.lsf"));
    disk.available = GiB - 1;
    OutputStore store(dir.path(), disk.query());
    EXPECT_THROW(
        {
            try {
                store.ensureSpace(false);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "disk full?");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(store.names().empty());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(OutputStoreRing, AvailableSpaceCountsNotTheFreeSpace) {
    // Blocks kept back for privileged processes are free but not available to the logger.
    touch(dir.file("1.lsf"));
    disk.free = 2 * GiB;
    disk.available = GiB - 1;
    OutputStore store(dir.path(), disk.query());
    EXPECT_THROW(store.ensureSpace(false), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir.file("1.lsf")));
    EXPECT_THROW(store.ensureSpace(true), std::runtime_error);
}

// The program's own files, spelled in other ways than the directory listing spells them: they
// are never listed, so no shortage of room or names deletes them.
TEST_F(OutputStoreRing, NeverListsNorDeletesTheKeptFiles) {
    const fs::path elsewhere = dir.file("elsewhere");
    const fs::path data = dir.file("data");
    fs::create_directories(elsewhere);
    fs::create_directories(data / "sub");
    for (const char* name : {"0-settings.lsf", "0-tmp.lsf", "0-status.txt", "0-linked.lsf",
                             "1-oldest.lsf", "2-newer.lsf"}) {
        touch(data / name, name);
    }
    fs::create_hard_link(data / "0-linked.lsf", elsewhere / "settings-link.lsf");
    fs::create_symlink(data / "0-status.txt", elsewhere / "status-link.txt");
    const std::vector<fs::path> kept = {
        data / "sub" / ".." / "0-settings.lsf", // another spelling
        data / "." / "0-tmp.lsf",
        elsewhere / "status-link.txt",   // a symbolic link to the file in the directory
        elsewhere / "settings-link.lsf", // a hard link to it
        data / "not-made-yet.lsf"};      // a working copy that does not exist yet
    disk.available = 0;
    OutputStore store(data, disk.query(), kept);
    EXPECT_THAT(listed(store), ElementsAre("1-oldest.lsf", "2-newer.lsf", "sub"));
    EXPECT_THROW(store.ensureSpace(false), std::runtime_error);
    for (const char* name : {"0-settings.lsf", "0-tmp.lsf", "0-status.txt", "0-linked.lsf"}) {
        EXPECT_EQ(readFile(data / name), name);
    }
    EXPECT_FALSE(fs::exists(data / "1-oldest.lsf"));
    EXPECT_FALSE(fs::exists(data / "2-newer.lsf"));
}

TEST_F(OutputStoreRing, ExactlyOneGibibyteIsEnough) {
    touch(dir.file("1.lsf"));
    disk.available = GiB;
    OutputStore store(dir.path(), disk.query());
    EXPECT_TRUE(store.ensureSpace(false));
    EXPECT_EQ(store.names().size(), 1u);
}

// A ring over its count with space enough deletes without asking the space again (a deletion
// takes none): one query per store. The next stored name takes the place of the deleted ones
// at the end of the list.
TEST_F(OutputStoreRing, OverItsCountWithSpaceEnoughAsksTheSpaceOnce) {
    for (int i = 0; i < 10003; ++i) {
        touch(dir.file(ringName(i)));
    }
    OutputStore store(dir.path(), disk.query());
    EXPECT_TRUE(store.ensureSpace(false));
    EXPECT_EQ(disk.queries, 1);
    EXPECT_EQ(store.names().size(), 10000u);
    EXPECT_EQ(store.names().front(), ringName(3));
    EXPECT_FALSE(fs::exists(dir.file(ringName(2))));
    EXPECT_TRUE(fs::exists(dir.file(ringName(3))));

    const fs::path settingsPath =
        dir.path().parent_path() / (dir.path().filename().string() + ".lsf");
    lsftest::writeLsf(settingsPath, {});
    auto settings = std::make_shared<LSF>(settingsPath.string(), 1);
    store.store(settings, ringName(10003));
    EXPECT_EQ(store.names().size(), 10001u);
    EXPECT_EQ(store.names().back(), ringName(10003));
    EXPECT_TRUE(store.ensureSpace(false));
    EXPECT_EQ(disk.queries, 2);
    EXPECT_EQ(store.names().front(), ringName(4));
    EXPECT_EQ(store.names().back(), ringName(10003));
    fs::remove(settingsPath);
}

// Short of space, the ring asks again after every deletion and stops at the first answer that
// gives room; once there is room, a count still over the limit deletes without asking.
TEST_F(OutputStoreRing, ShortOfSpaceAsksAgainAfterEveryDeletion) {
    for (int i = 0; i < 10006; ++i) {
        touch(dir.file(ringName(i)));
    }
    const std::size_t entries = 10006;
    std::size_t deleted = 0;
    OutputStore store(dir.path(), [&](const fs::path&) {
        ++disk.queries;
        // Room comes with the third deletion.
        deleted = entries -
                  static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), {}));
        const std::uintmax_t available = deleted >= 3 ? GiB : GiB - 1;
        return fs::space_info{4 * GiB, available, available};
    });
    EXPECT_TRUE(store.ensureSpace(false));
    EXPECT_EQ(disk.queries, 4);
    EXPECT_EQ(store.names().size(), 10000u);
    EXPECT_EQ(store.names().front(), ringName(6));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 10000);
}

// The store keeps to the directory it opened; once its path names another directory (moved
// away and made anew, a file system unmounted beneath it) or none, the next store ends the run
// instead of storing where no one looks, and deletes nothing first.
TEST_F(OutputStoreRing, DirectoryNoLongerAtItsPathEndsTheNextStore) {
    const fs::path data = dir.file("data");
    for (const bool madeAnew : {false, true}) {
        fs::create_directory(data);
        touch(data / "1.lsf");
        disk.available = 0;
        OutputStore store(data, disk.query());
        fs::rename(data, dir.file("data.old"));
        if (madeAnew) {
            fs::create_directory(data);
        }
        try {
            store.ensureSpace(false);
            ADD_FAILURE() << "no exception";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code().value(), madeAnew ? ESTALE : ENOENT);
            EXPECT_EQ(error.path1(), data);
            EXPECT_NE(std::string(error.what()).find("moved or its file system unmounted"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(disk.queries, 0);
        EXPECT_TRUE(fs::exists(dir.file("data.old") / "1.lsf"));
        fs::remove_all(data);
        fs::remove_all(dir.file("data.old"));
    }
}

TEST_F(OutputStoreRing, LockCheckFailureEndsTheStoreBeforeAnythingIsDeleted) {
    touch(dir.file("1.lsf"));
    disk.available = 0;
    OutputStore store(quellrec::handle::FileDescriptor(), dir.path(), {},
                      [] { throw std::runtime_error("lock lost"); });
    EXPECT_THROW(store.ensureSpace(false), std::runtime_error);
    EXPECT_TRUE(fs::exists(dir.file("1.lsf")));
}

// Names of measurements stored under two UTC offsets (a clock moved back from UTC+2 to UTC, as at
// the end of daylight saving time): the byte-wise order of their local times is not the order
// they were measured in. Measurements take the slots the name order gives them, oldest instant
// first; foreign entries keep theirs.
TEST_F(OutputStoreRing, DeletesTheOldestInstantsFirstWhateverTheirOffsets) {
    const std::vector<std::string> byName = {
        ".hidden",
        "0-first.txt",
        "2024-10-27T00-20-00-000000000+0000_1.lsf", // 00:20 UTC
        "2024-10-27T01-00-notes.txt",
        "2024-10-27T01-30-00-000000000+0000_1.lsf", // 01:30 UTC
        "2024-10-27T01-50-00-000000000+0100_2.lsf", // 00:50 UTC
        "2024-10-27T02-10-00-000000000+0200_1.lsf", // 00:10 UTC
        "2024-10-27T02-50-00-000000000+0200_1.lsf", // 00:50 UTC
        "Z-subdir"};
    for (const auto& name : byName) {
        if (name == "Z-subdir") {
            fs::create_directory(dir.file(name));
        } else {
            touch(dir.file(name));
        }
    }
    OutputStore store(dir.path(), disk.query());
    const std::vector<std::string> oldestFirst = {
        ".hidden",
        "0-first.txt",
        "2024-10-27T02-10-00-000000000+0200_1.lsf",
        "2024-10-27T01-00-notes.txt",
        "2024-10-27T00-20-00-000000000+0000_1.lsf",
        "2024-10-27T01-50-00-000000000+0100_2.lsf", // equal instants by name
        "2024-10-27T02-50-00-000000000+0200_1.lsf",
        "2024-10-27T01-30-00-000000000+0000_1.lsf",
        "Z-subdir"};
    EXPECT_EQ(listed(store), oldestFirst);

    // Room comes once four entries are gone: exactly the first four of that order.
    OutputStore ring(dir.path(), [&](const fs::path& path) {
        const auto left = std::distance(fs::directory_iterator(path), {});
        const std::uintmax_t available = left <= 5 ? 2 * GiB : 0;
        return fs::space_info{4 * GiB, available, available};
    });
    EXPECT_TRUE(ring.ensureSpace(false));
    for (std::size_t i = 0; i < oldestFirst.size(); ++i) {
        EXPECT_EQ(fs::exists(fs::symlink_status(dir.file(oldestFirst[i]))), i >= 4)
            << oldestFirst[i];
    }
}

struct LinearCase {
    const char* title;
    std::uintmax_t available;
    int names;
    bool fits;
};

// Test names show the case, not the struct's bytes.
void PrintTo(const LinearCase& c, std::ostream* os) {
    *os << c.title;
}

class OutputStoreLinear : public testing::TestWithParam<LinearCase> {};

TEST_P(OutputStoreLinear, DeletesNothing) {
    const LinearCase& c = GetParam();
    TempDir dir;
    FakeDisk disk;
    disk.available = c.available;
    for (int i = 0; i < c.names; ++i) {
        touch(dir.file(ringName(i)));
    }
    OutputStore store(dir.path(), disk.query());
    if (c.fits) {
        EXPECT_TRUE(store.ensureSpace(true));
    } else {
        try {
            store.ensureSpace(true);
            FAIL() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "disk full?");
        }
    }
    EXPECT_EQ(store.names().size(), static_cast<std::size_t>(c.names));
    EXPECT_TRUE(fs::exists(dir.file(ringName(0))));
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputStoreLinear,
                         testing::Values(LinearCase{"RoomAtTheLimits", GiB, 10000, true},
                                         LinearCase{"LowSpace", GiB - 1, 3, false},
                                         LinearCase{"TooManyNames", 2 * GiB, 10001, false}),
                         [](const auto& info) { return std::string(info.param.title); });

// A real small file system: the available space is the kernel's, not a stand-in's.
class OutputStoreOnSmallDisk : public testing::Test {
protected:
    void SetUp() override {
        if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=1100M") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        mounted = true;
    }
    void TearDown() override {
        if (mounted) {
            ::umount(dir.path().c_str());
        }
    }
    // A file that really takes `bytes` of the file system.
    void fill(const fs::path& path, off_t bytes) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0);
        ::close(fd);
    }
    TempDir dir;
    bool mounted = false;
};

TEST_F(OutputStoreOnSmallDisk, DeletesTheOldestUntilOneGibibyteIsAvailable) {
    fill(dir.file("0-oldest.lsf"), 100 << 20);
    touch(dir.file("1-newer.lsf"));
    ASSERT_LT(fs::space(dir.path()).available, GiB);
    OutputStore store(dir.path());
    EXPECT_TRUE(store.ensureSpace(false));
    EXPECT_THAT(listed(store), ElementsAre("1-newer.lsf"));
    EXPECT_TRUE(fs::exists(dir.file("1-newer.lsf")));
}

TEST_F(OutputStoreOnSmallDisk, KeptFilesSurviveWhenNothingElseIsLeft) {
    // The working copy takes the room; the ring deletes all it may and gives up.
    fill(dir.file("0-tmp.lsf"), 100 << 20);
    touch(dir.file("0-settings.lsf"));
    touch(dir.file("0-statuslog.txt"));
    touch(dir.file("1-measurement.lsf"));
    OutputStore store(dir.path(), {dir.file("0-settings.lsf"), dir.path() / "." / "0-tmp.lsf",
                                   dir.file("0-statuslog.txt")});
    EXPECT_THROW(store.ensureSpace(false), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir.file("1-measurement.lsf")));
    for (const char* name : {"0-tmp.lsf", "0-settings.lsf", "0-statuslog.txt"}) {
        EXPECT_TRUE(fs::exists(dir.file(name))) << name;
    }
}

TEST_F(OutputStoreOnSmallDisk, SpaceTakenByUnlistedFilesEndsInDiskFull) {
    touch(dir.file("0-oldest.lsf"));
    OutputStore store(dir.path());
    fill(dir.file("1-foreign"), 100 << 20);
    EXPECT_THROW(store.ensureSpace(false), std::runtime_error);
    EXPECT_TRUE(store.names().empty());
    EXPECT_FALSE(fs::exists(dir.file("0-oldest.lsf")));
    EXPECT_TRUE(fs::exists(dir.file("1-foreign")));
}

class OutputStoreStoring : public testing::Test {
protected:
    void SetUp() override {
        // Neither the working file nor its copy would be group-writable on their own, whatever
        // mask the test was started with.
        previousMask = ::umask(022);
        fs::create_directory(dir.file("data"));
        settingsPath = dir.file("tmp.lsf");
        lsftest::writeLsf(settingsPath, {});
        fs::permissions(settingsPath, fs::perms::group_write, fs::perm_options::remove);
        settings = std::make_shared<LSF>(settingsPath.string(), 1);
    }
    void TearDown() override { ::umask(previousMask); }

    TempDir dir;
    fs::path settingsPath;
    std::shared_ptr<LSF> settings;
    mode_t previousMask = 0;
};

TEST_F(OutputStoreStoring, CopiesTheFlushedFileGroupWritableAndListsTheName) {
    OutputStore store(dir.file("data"));
    store.store(settings, "m1.lsf");
    const fs::path stored = dir.file("data") / "m1.lsf";
    EXPECT_EQ(readFile(stored), readFile(settingsPath));
    EXPECT_EQ(readFile(stored).substr(0, 4), "RIFF");
    const fs::perms perms = fs::status(stored).permissions();
    EXPECT_NE(perms & fs::perms::group_write, fs::perms::none);
    EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
    EXPECT_THAT(listed(store), ElementsAre("m1.lsf"));
    // Nothing but the stored file is left behind, and the working file stays.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("data")), {}), 1);
    EXPECT_TRUE(fs::exists(settingsPath));
}

TEST_F(OutputStoreStoring, ReplacesAnExistingTargetByRenameNotInPlace) {
    const fs::path target = dir.file("data") / "m1.lsf";
    touch(target, "old content");
    fs::create_hard_link(target, dir.file("old-link"));
    OutputStore store(dir.file("data"));
    store.store(settings, "m1.lsf");
    EXPECT_EQ(readFile(target), readFile(settingsPath));
    // The old file was not written over: a reader holding it still sees it whole.
    EXPECT_EQ(readFile(dir.file("old-link")), "old content");
    EXPECT_THAT(listed(store), ElementsAre("m1.lsf", "m1.lsf"));
}

TEST_F(OutputStoreStoring, CopyKeepsTheWorkingFilesPermissionsAndAddsGroupWrite) {
    fs::permissions(settingsPath, fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::others_read | fs::perms::set_gid);
    OutputStore store(dir.file("data"));
    store.store(settings, "m1.lsf");
    EXPECT_EQ(fs::status(dir.file("data") / "m1.lsf").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write |
                  fs::perms::others_read | fs::perms::set_gid);
}

TEST_F(OutputStoreStoring, LargeFileIsCopiedWhole) {
    // Past the first kernel copy and past a buffer's worth, with every byte telling its place.
    lsftest::FileLayout layout;
    lsftest::ScopeLayout scope;
    lsftest::ChannelLayout channel;
    std::vector<std::uint8_t> bytes(3 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    channel.extra.push_back(lsftest::dataChunk("DATA", bytes));
    scope.channels = {channel};
    layout.scope = scope;
    settings.reset();
    lsftest::writeLsf(settingsPath, layout);
    settings = std::make_shared<LSF>(settingsPath.string(), 1);
    OutputStore store(dir.file("data"));
    store.store(settings, "m1.lsf");
    EXPECT_EQ(readFile(dir.file("data") / "m1.lsf"), readFile(settingsPath));
    EXPECT_GT(fs::file_size(dir.file("data") / "m1.lsf"), bytes.size());
}

TEST_F(OutputStoreStoring, FailedCopyLeavesTargetListAndDirectoryUnchanged) {
    const fs::path target = dir.file("data") / "m1.lsf";
    touch(target, "old content");
    OutputStore store(dir.file("data"));
    // The hidden copy cannot be made: its name is taken by a directory that is not empty.
    const fs::path blocker = dir.file("data") / OutputStore::temporaryName("m1.lsf");
    fs::create_directories(blocker / "inside");
    try {
        store.store(settings, "m1.lsf");
        ADD_FAILURE() << "stored";
    } catch (const fs::filesystem_error& error) {
        // In the copy's words, with the working file and the target, whichever step failed.
        EXPECT_EQ(std::string(error.what()), "filesystem error: cannot copy: File exists [" +
                                                 settingsPath.string() + "] [" + target.string() +
                                                 "]");
        EXPECT_EQ(error.code().value(), EEXIST);
    }
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_THAT(listed(store), ElementsAre("m1.lsf"));
    EXPECT_TRUE(fs::exists(blocker / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("data")), {}), 2);
}

// Another user of a group-writable destination links the next temporary name to a file of the
// logger's user: the store never writes through it.
TEST_F(OutputStoreStoring, NeverWritesThroughALinkAtTheTemporaryName) {
    touch(dir.file("victim"), "the victim's content");
    OutputStore store(dir.file("data"));
    fs::create_symlink(dir.file("victim"), dir.file("data") / OutputStore::temporaryName("m1.lsf"));
    EXPECT_THROW(store.store(settings, "m1.lsf"), fs::filesystem_error);
    EXPECT_EQ(readFile(dir.file("victim")), "the victim's content");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("data") / "m1.lsf")));
    EXPECT_TRUE(store.names().empty());
}

TEST_F(OutputStoreStoring, FailedFlushStoresNothing) {
    OutputStore store(dir.file("data"));
    {
        const lsftest::CoreFailure failure("lumvex_core_riff_flush");
        try {
            store.store(settings, "m1.lsf");
            FAIL() << "stored";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "lumvex_core_riff_flush failed");
        }
    }
    EXPECT_TRUE(store.names().empty());
    EXPECT_TRUE(fs::is_empty(dir.file("data")));
}

// After `mv data data.old; mkdir data` the store goes on in the directory it opened, never in
// the new one, which another logger may lock; the sync too is the opened directory's.
TEST_F(OutputStoreStoring, StoresIntoTheDirectoryItOpenedWhateverHappensToItsPath) {
    OutputStore store(dir.file("data"));
    fs::rename(dir.file("data"), dir.file("data.old"));
    fs::create_directory(dir.file("data"));
    store.store(settings, "m1.lsf");
    EXPECT_NO_THROW(store.syncDirectory());
    EXPECT_EQ(readFile(dir.file("data.old") / "m1.lsf"), readFile(settingsPath));
    EXPECT_TRUE(fs::is_empty(dir.file("data")));
}

TEST_F(OutputStoreStoring, TemporaryNameSortsBeforeMeasurementNames) {
    const std::string name = "2024-05-17T09-03-27-041275613+0200_12345.lsf";
    const fs::path temporary = OutputStore::temporaryName(name);
    EXPECT_EQ(temporary.string().front(), '.');
    EXPECT_LT(temporary, fs::path("0000-01-01T00-00-00-000000000+0000_1.lsf"));
}

// Runs the body with the process's time zone set to `zone`, restoring it afterwards.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> previous_;
};

struct ZoneCase {
    const char* title;
    const char* zone;
    const char* offset;
    int offsetMinutes;
};

// Test names show the case, not the struct's bytes.
void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << c.title;
}

// The numbers of a time text of the fixed form YYYY-MM-DDTHH:MM:SS.NNNNNNNNN+HHMM, the offset
// with its sign; empty when the text has another form. (std::regex trips a false warning of
// g++ 12 in sanitized builds.)
std::optional<std::vector<std::string>> timestampFields(const std::string& text) {
    static constexpr std::string_view form = "dddd-dd-ddTdd:dd:dd.ddddddddd#dddd";
    if (text.size() != form.size()) {
        return std::nullopt;
    }
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < form.size(); ++i) {
        const char c = text[i];
        if (form[i] == 'd') {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            fields.back() += c;
        } else if (form[i] == '#') {
            if (c != '+' && c != '-') {
                return std::nullopt;
            }
            fields.emplace_back(1, c);
        } else {
            if (c != form[i]) {
                return std::nullopt;
            }
            fields.emplace_back();
        }
    }
    return fields;
}

class Timestamp : public testing::TestWithParam<ZoneCase> {};

TEST_P(Timestamp, LocalTimeWithNanosecondsAndOffset) {
    const ZoneCase& c = GetParam();
    TimeZone zone(c.zone);
    const auto before = std::chrono::system_clock::now();
    const std::string text = makeTimestamp();
    const auto after = std::chrono::system_clock::now();

    const auto parts = timestampFields(text);
    ASSERT_TRUE(parts) << text;
    const auto& match = *parts;
    EXPECT_EQ(match[7], c.offset);

    // Read the text back as UTC and check it names the moment of the call.
    std::tm fields{};
    fields.tm_year = std::stoi(match[0]) - 1900;
    fields.tm_mon = std::stoi(match[1]) - 1;
    fields.tm_mday = std::stoi(match[2]);
    fields.tm_hour = std::stoi(match[3]);
    fields.tm_min = std::stoi(match[4]) - c.offsetMinutes;
    fields.tm_sec = std::stoi(match[5]);
    const auto moment = std::chrono::system_clock::from_time_t(::timegm(&fields)) +
                        std::chrono::nanoseconds(std::stoll(match[6]));
    EXPECT_LE(std::chrono::floor<std::chrono::microseconds>(before),
              std::chrono::floor<std::chrono::microseconds>(moment));
    EXPECT_LE(moment, after);

    const std::string name = quellrec::lsf::measurementFileName(text, "12345");
    EXPECT_NE(name.find(c.offset), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Zones, Timestamp,
                         testing::Values(ZoneCase{"East", "XST-5:30", "+0530", 330},
                                         ZoneCase{"West", "YST+8", "-0800", -480},
                                         ZoneCase{"Utc", "UTC0", "+0000", 0}),
                         [](const auto& info) { return std::string(info.param.title); });

// The form that writes into a text of the caller's replaces what it held, in the same form.
TEST(Timestamp, IntoATextReplacesWhatItHeld) {
    TimeZone zone("XST-5:30");
    std::string text(100, 'x');
    makeTimestamp(text);
    const auto parts = timestampFields(text);
    ASSERT_TRUE(parts) << text;
    EXPECT_EQ((*parts)[7], "+0530");
    const std::string before = text;
    makeTimestamp(text);
    ASSERT_TRUE(timestampFields(text)) << text;
    EXPECT_LE(before, text);
}

TEST(Timestamp, FractionKeepsLeadingZerosOfSecondsAndNanoseconds) {
    // Many calls: at least one lands where seconds or nanoseconds have leading zeros, and
    // every one must keep the fixed width.
    for (int i = 0; i < 200; ++i) {
        const std::string text = makeTimestamp();
        ASSERT_TRUE(timestampFields(text)) << text;
    }
}

} // namespace
