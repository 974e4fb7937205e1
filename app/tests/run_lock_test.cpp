#include "app/run_lock.h"

#include "testsupport/files.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace quellrec::app;
using quellrec::testsupport::readFile;

// A directory with the default files of one logger ("tmp.lsf", "data", "statuslog.txt"), a
// second set of separate ones ("tmp-b.lsf", "data-b", "status-b.txt"), and other ways to
// reach the first set. flock locks of two descriptors conflict within one process too, so
// one process can stand for both loggers.
class RunLockTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "data");
        fs::create_directory(dir / "data-b");
        fs::create_directory(dir / "sub");
        fs::create_directory_symlink("data", dir / "data-link");
        fs::create_directory_symlink(".", dir / "here");
        fs::create_symlink("statuslog.txt", dir / "status-link");
    }

    std::string at(const std::string& name) const { return (dir / name).string(); }
    RunFiles first() const { return {at("tmp.lsf"), at("data"), at("statuslog.txt")}; }

    const quellrec::testsupport::TempDir scratch{"quellrec-run-lock"};
    const fs::path& dir = scratch.path();
};

std::set<RunFile> filesInUse(const RunLock& lock) {
    try {
        lock.throwIfInUse();
    } catch (const FilesInUseError& error) {
        std::set<RunFile> files;
        for (const FileInUse& file : error.files()) {
            EXPECT_EQ(file.holder, ::getpid()) << file.path;
            files.insert(file.file);
        }
        return files;
    }
    return {};
}

struct Spelling {
    const char* label;
    RunFiles second; // names in the test's directory
    std::set<RunFile> inUse;
};

void PrintTo(const Spelling& spelling, std::ostream* out) {
    *out << spelling.label;
}

class SecondRun : public RunLockTest, public testing::WithParamInterface<Spelling> {};

TEST_P(SecondRun, MeetsTheLockOfEverySharedFileHoweverItIsSpelled) {
    const RunLock held(first());
    held.throwIfInUse();
    fs::create_hard_link(dir / "statuslog.txt", dir / "status-hard.txt");
    const Spelling& spelling = GetParam();
    const RunLock second({at(spelling.second.workingCopy), at(spelling.second.destination),
                          at(spelling.second.statusFile)});
    EXPECT_EQ(filesInUse(second), spelling.inUse);
}

using enum RunFile;
INSTANTIATE_TEST_SUITE_P(
    Spellings, SecondRun,
    testing::Values(
        Spelling{"SameNames",
                 {"tmp.lsf", "data", "statuslog.txt"},
                 {workingCopy, destination, statusFile}},
        Spelling{"SeparateFiles", {"tmp-b.lsf", "data-b", "status-b.txt"}, {}},
        Spelling{"DestinationWithDotAndSlash",
                 {"tmp-b.lsf", "./data/.//", "status-b.txt"},
                 {destination}},
        Spelling{
            "DestinationThroughALink", {"tmp-b.lsf", "data-link", "status-b.txt"}, {destination}},
        Spelling{"WorkingCopyThroughALinkedDirectory",
                 {"here/tmp.lsf", "data-b", "status-b.txt"},
                 {workingCopy}},
        Spelling{"WorkingCopyThroughDotDot",
                 {"sub/../tmp.lsf", "data-b", "status-b.txt"},
                 {workingCopy}},
        Spelling{
            "WorkingCopyOfTheSameNameElsewhere", {"sub/tmp.lsf", "data-b", "status-b.txt"}, {}},
        Spelling{"StatusFileThroughALink", {"tmp-b.lsf", "data-b", "status-link"}, {statusFile}},
        Spelling{"StatusFileThroughAHardLink",
                 {"tmp-b.lsf", "data-b", "status-hard.txt"},
                 {statusFile}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RunLockTest, LocksGoWithTheirOwner) {
    { const RunLock held(first()); }
    const RunLock next(first());
    EXPECT_NO_THROW(next.throwIfInUse());
}

TEST_F(RunLockTest, StatusFileIsMadeEmptyWhenMissingAndNeverEmptiedByTheLock) {
    {
        const RunLock held(first());
        EXPECT_TRUE(fs::is_regular_file(dir / "statuslog.txt"));
        EXPECT_EQ(fs::file_size(dir / "statuslog.txt"), 0u);
        EXPECT_TRUE(fs::is_regular_file(dir / "tmp.lsf.lock"));
        EXPECT_FALSE(fs::exists(dir / "tmp.lsf"));
    }
    std::ofstream(dir / "statuslog.txt") << "the running logger's record";
    const RunLock held(first());
    const RunLock second(first());
    EXPECT_EQ(filesInUse(second).size(), 3u);
    EXPECT_EQ(readFile(dir / "statuslog.txt"), "the running logger's record");
}

// Nothing is locked, nothing made and nothing refused where a file cannot be opened: the
// run's own steps report those, as they did before there were locks. A device such as
// /dev/null may serve several loggers as their status file.
TEST_F(RunLockTest, FilesThatCannotBeOpenedOrAreNoRegularFilesStayUnlocked) {
    const RunFiles files{at("missing/tmp.lsf"), at("missing-data"), "/dev/null"};
    const RunLock held(files);
    const RunLock second(files);
    EXPECT_NO_THROW(second.throwIfInUse());
    EXPECT_FALSE(fs::exists(dir / "missing"));
    const RunLock statusDirectory({at("tmp.lsf"), at("data"), at("sub")});
    EXPECT_NO_THROW(statusDirectory.throwIfInUse());
}

TEST_F(RunLockTest, OwnFilesThatAreOneFileTakeOneLock) {
    const RunLock held({at("tmp.lsf"), at("data"), RunLock::lockFileOf(at("tmp.lsf"))});
    EXPECT_NO_THROW(held.throwIfInUse());
    const RunLock second(first());
    EXPECT_EQ(filesInUse(second), (std::set<RunFile>{workingCopy, destination}));
}

// A logger's status file given as another's working copy, and its working copy given as
// another's status file: each role's lock meets the other's.
TEST_F(RunLockTest, FilesOfARunningLoggerAreInUseInTheOtherRoleToo) {
    const RunLock held(first());
    std::ofstream(dir / "tmp.lsf") << "the running logger's working copy";
    const RunLock statusIsWorkingCopy({at("tmp-b.lsf"), at("data-b"), at("tmp.lsf")});
    EXPECT_EQ(filesInUse(statusIsWorkingCopy), std::set<RunFile>{statusFile});
    const RunLock workingCopyIsStatus({at("statuslog.txt"), at("sub"), at("status-b.txt")});
    EXPECT_EQ(filesInUse(workingCopyIsStatus), std::set<RunFile>{workingCopy});
    EXPECT_EQ(readFile(dir / "tmp.lsf"), "the running logger's working copy");
}

// Links planted at the names the lock may create: none is followed to make a file elsewhere.
TEST_F(RunLockTest, MakesNoFileThroughAPlantedLink) {
    fs::create_symlink(dir / "sub" / "made-by-lock", dir / "tmp.lsf.lock");
    fs::create_symlink(dir / "sub" / "made-by-status", dir / "status-planted");
    const RunLock lock({at("tmp.lsf"), at("data"), at("status-planted")});
    EXPECT_FALSE(fs::exists(dir / "sub" / "made-by-lock"));
    EXPECT_FALSE(fs::exists(dir / "sub" / "made-by-status"));
    try {
        lock.throwIfLockFileIsALink();
        FAIL() << "a linked lock file was taken for a lock";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code().value(), ELOOP);
        EXPECT_EQ(error.path1(), dir / "tmp.lsf.lock");
    }
    // A link to an existing lock file is refused all the same; one to an existing status file is
    // that file, locked (and never written) through the link.
    fs::remove(dir / "tmp.lsf.lock");
    std::ofstream(dir / "sub" / "other.lock");
    std::ofstream(dir / "statuslog.txt");
    fs::create_symlink(dir / "sub" / "other.lock", dir / "tmp.lsf.lock");
    const RunLock again({at("tmp.lsf"), at("data-b"), at("status-link")});
    EXPECT_THROW(again.throwIfLockFileIsALink(), fs::filesystem_error);
    const RunLock second({at("tmp-b.lsf"), at("data"), at("statuslog.txt")});
    EXPECT_EQ(filesInUse(second), (std::set<RunFile>{destination, statusFile}));
}

TEST_F(RunLockTest, ARunThatIsRefusedAnywayMakesNothing) {
    const RunLock lock({at("tmp.lsf"), at("data"), at("statuslog.txt")}, RunLock::Making::nothing);
    EXPECT_FALSE(fs::exists(dir / "tmp.lsf.lock"));
    EXPECT_FALSE(fs::exists(dir / "statuslog.txt"));
    EXPECT_NO_THROW(lock.throwIfInUse());
}

// A lock file removed or replaced while the run holds its lock: a second logger could lock
// the new one and share the working copy, so the next store must not go on.
TEST_F(RunLockTest, WorkingCopyLockIsCheckedAgainstItsPath) {
    const RunLock held(first());
    EXPECT_NO_THROW(held.checkWorkingCopyLock());
    fs::remove(dir / "tmp.lsf.lock");
    try {
        held.checkWorkingCopyLock();
        FAIL() << "a removed lock file passed";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_EQ(error.path1(), dir / "tmp.lsf.lock");
    }
    const RunLock newcomer(first());
    EXPECT_EQ(filesInUse(newcomer), (std::set<RunFile>{destination, statusFile}));
    try {
        held.checkWorkingCopyLock();
        FAIL() << "a replaced lock file passed";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code().value(), ESTALE);
    }
}

TEST_F(RunLockTest, HandsOverTheLockedDestination) {
    RunLock held(first());
    const quellrec::handle::FileDescriptor destination = held.takeDestination();
    ASSERT_TRUE(destination);
    struct stat opened {};
    struct stat named {};
    ASSERT_EQ(::fstat(destination.get(), &opened), 0);
    ASSERT_EQ(::stat((dir / "data").c_str(), &named), 0);
    EXPECT_EQ(opened.st_ino, named.st_ino);
    EXPECT_FALSE(RunLock({at("tmp-b.lsf"), at("missing"), at("status-b.txt")}).takeDestination());
}

TEST(FilesInUse, TextNamesEachFileAndItsHolderWhereKnown) {
    const FilesInUseError error({{RunFile::workingCopy, "./tmp.lsf", 4242},
                                 {RunFile::destination, "/var/data", 0},
                                 {RunFile::statusFile, "s.txt", 7}});
    EXPECT_STREQ(error.what(), "working copy ./tmp.lsf is in use by process 4242; "
                               "destination directory /var/data is in use by another process; "
                               "status file s.txt is in use by process 7");
    EXPECT_TRUE(error.includes(RunFile::statusFile));
    EXPECT_FALSE(FilesInUseError({{RunFile::workingCopy, "t", 1}}).includes(RunFile::statusFile));
}

} // namespace
