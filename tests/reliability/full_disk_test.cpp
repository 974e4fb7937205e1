// A destination on a small disk of its own (1100 MiB, so about 76 MiB above the 1 GiB the ring
// keeps free): with overwriting the ring deletes the oldest files and keeps the space
// available; without it the run ends with "disk full?" and keeps every file. The same checks
// run on a tmpfs and on a FAT32 image mounted with fusefat, as a stick would be (each skipped
// where mounting is refused), and, on every machine, on a plain directory whose space query the
// preloaded fake answers (README.md).

#include "tests/reliability/support/measurement_file_check.h"
#include "tests/reliability/support/small_disk.h"
#include "tests/system/system_expectations.h"

#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>

using namespace quellrec::reliability;
using quellrec::systest::Json;
namespace fs = std::filesystem;
using quellrec::testsupport::readFile;

namespace {

constexpr std::uint64_t oneGiB = 1073741824;
constexpr std::uint64_t capacity = 1100 * 1048576;
constexpr std::uint64_t recordLength = 1000000; // 2 channels of 2-byte samples: 4 MB a file
constexpr int cycles = 40;                      // about twice what fits above 1 GiB

std::uint64_t available(const fs::path& directory) {
    struct statvfs info {};
    if (::statvfs(directory.c_str(), &info) != 0) {
        throw std::runtime_error("statvfs failed");
    }
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// The fake with a reserve: blocks that are free but not available to the logger, as ext4
// keeps them for root. A ring that kept the free space at 1 GiB would fall short here.
enum class Disk { tmpfs, fat, fakeSpace, fakeSpaceWithReserve };
constexpr std::uint64_t reserve = 40 * 1048576;

const char* diskName(Disk disk) {
    switch (disk) {
    case Disk::tmpfs:
        return "Tmpfs";
    case Disk::fat:
        return "Fat32";
    case Disk::fakeSpace:
        return "FakeSpaceQuery";
    default:
        return "FakeSpaceQueryWithReserve";
    }
}
void PrintTo(Disk disk, std::ostream* out) {
    *out << diskName(disk);
}

class FullDisk : public testing::TestWithParam<Disk> {
protected:
    void SetUp() override {
        if (GetParam() == Disk::tmpfs || GetParam() == Disk::fat) {
            if (GetParam() == Disk::tmpfs) {
                disk_ = std::make_unique<TmpfsDisk>(disk, capacity);
            } else {
                disk_ = std::make_unique<FatDisk>(disk, capacity);
            }
            if (!disk_->problem().empty()) {
                GTEST_SKIP() << disk_->problem() << " (the fake space query runs instead)";
            }
        } else {
            disk_ = std::make_unique<FakeSpaceDisk>(
                disk, capacity, GetParam() == Disk::fakeSpaceWithReserve ? reserve : 0);
            ASSERT_EQ(disk_->problem(), "");
        }
        Json settings = quellrec::systest::demoSettings();
        settings["oscilloscope"]["sampler"]["next"]["record_length"] = recordLength;
        workspace.writeScenarioAndSettings(quellrec::systest::interruptedAtStart(cycles + 1),
                                           settings);
        // Two files of an earlier year: the oldest of all.
        for (const char* name : {"1999-01-01T00-00-00-000000000+0000_10001.lsf",
                                 "1999-01-02T00-00-00-000000000+0000_10001.lsf"}) {
            std::ofstream(disk / name) << std::string(4000000, 'x');
            oldFiles.push_back(name);
        }
    }

    // Runs the logger, watching the destination: every name seen and the least space left.
    quellrec::systest::RunResult watchRun(const std::vector<std::string>& arguments) {
        quellrec::systest::RunOptions options = quellrec::systest::withArguments(arguments);
        options.timeout = std::chrono::seconds(120);
        quellrec::systest::LoggerProcess logger(workspace, options);
        logger.waitUntil(
            [&] {
                leastAvailable = std::min(leastAvailable, available(disk));
                for (const auto& entry : fs::directory_iterator(disk)) {
                    seen.insert(entry.path().filename().string());
                }
                return false;
            },
            std::chrono::seconds(110));
        return logger.wait();
    }

    std::vector<std::string> measurements() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(disk)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void report(const std::string& what) const {
        std::cout << what << ": " << workspace.calls("lumvex_hw_oscilloscope_get_data_raw").size()
                  << " measurements, " << measurements().size() << " files left, least available "
                  << leastAvailable / 1048576 << " MiB, now " << available(disk) / 1048576 << " MiB"
                  << std::endl;
    }

    quellrec::systest::Workspace workspace;
    fs::path disk = workspace.file("disk");
    std::vector<std::string> oldFiles;
    std::set<std::string> seen;
    std::uint64_t leastAvailable = UINT64_MAX;

private:
    std::unique_ptr<SmallDisk> disk_;
};

// The space a store may take beyond the 1 GiB kept: the one file it adds (with its blocks).
constexpr std::uint64_t oneFile = 2 * recordLength * 2 + 1048576;

TEST_P(FullDisk, RingDeletesTheOldestAndKeepsOneGiBAvailable) {
    const quellrec::systest::RunResult result = watchRun({"--destination", disk.string()});
    report("ring");
    quellrec::systest::expectExit(result, 0);
    EXPECT_EQ(workspace.calls("lumvex_hw_oscilloscope_get_data_raw").size(),
              static_cast<std::size_t>(cycles));
    const auto left = measurements();
    for (const auto& name : oldFiles) {
        EXPECT_EQ(std::count(left.begin(), left.end(), name), 0) << name << " was kept";
    }
    ASSERT_FALSE(left.empty());
    EXPECT_LT(left.size(), static_cast<std::size_t>(cycles));
    // What is left is the newest: every file seen and gone was older than every file left.
    for (const auto& name : seen) {
        if (std::find(left.begin(), left.end(), name) == left.end() && name.front() != '.') {
            EXPECT_LT(name, left.front()) << name << " was deleted before an older file";
        }
    }
    for (const auto& name : left) {
        EXPECT_TRUE(isMeasurementName(name)) << name;
        EXPECT_EQ(measurementFault(disk / name, {1, 2}, recordLength), "") << name;
    }
    EXPECT_GE(leastAvailable + oneFile, oneGiB);
    EXPECT_GE(available(disk) + oneFile, oneGiB);
}

TEST_P(FullDisk, WithoutOverwritingTheRunEndsAndKeepsEveryFile) {
    const quellrec::systest::RunResult result =
        watchRun({"--destination", disk.string(), "--disableOverWrite"});
    report("without overwriting");
    quellrec::systest::expectFailure(workspace, result, "disk full?");
    quellrec::systest::expectFinishedClean(workspace);
    const auto left = measurements();
    for (const auto& name : oldFiles) {
        EXPECT_EQ(std::count(left.begin(), left.end(), name), 1) << name << " was deleted";
    }
    // Every measurement but the last, which found no room, is kept.
    const std::size_t measured = workspace.calls("lumvex_hw_oscilloscope_get_data_raw").size();
    EXPECT_EQ(left.size(), oldFiles.size() + measured - 1);
    EXPECT_LT(measured, static_cast<std::size_t>(cycles));
    for (const auto& name : left) {
        if (std::find(oldFiles.begin(), oldFiles.end(), name) == oldFiles.end()) {
            EXPECT_EQ(measurementFault(disk / name, {1, 2}, recordLength), "") << name;
        }
    }
    EXPECT_GE(leastAvailable + oneFile, oneGiB);
}

// The program's own files in the destination, named to sort before every measurement: the ring
// reaches their names first, and must pass them over.
TEST_P(FullDisk, RingNeverDeletesTheProgramsOwnFiles) {
    const fs::path settings = disk / "0-settings.lsf";
    // The bytes only: a FAT volume refuses the mode a file-system copy carries over.
    const std::string before = readFile(workspace.file("standalone.lsf"));
    std::ofstream(settings, std::ios::binary) << before;
    // The FUSE FAT driver these tests mount ignores truncation (a status file there keeps the
    // tail of a longer earlier record) and was seen to break the names of a directory in which
    // the working copy is rewritten; so on FAT only the settings file lies in the destination.
    const bool ownFilesOnDisk = GetParam() != Disk::fat;
    const std::string status = ownFilesOnDisk ? "disk/0-status.txt" : "0-status.txt";
    const std::string work = ownFilesOnDisk ? "disk/0-work.lsf" : "0-work.lsf";
    const quellrec::systest::RunResult result =
        watchRun({"--destination", disk.string(), "-s", settings.string(), "-t",
                  workspace.file(work).string(), "-l", workspace.file(status).string()});
    report("own files in the destination");
    const auto left = measurements();
    ASSERT_FALSE(left.empty());
    quellrec::systest::expectExit(result, 0);
    EXPECT_EQ(quellrec::systest::record(workspace.status(status)).text, "Measuring");
    EXPECT_EQ(workspace.calls("lumvex_hw_oscilloscope_get_data_raw").size(),
              static_cast<std::size_t>(cycles));
    EXPECT_EQ(readFile(settings), before);
    // The working copy holds the last measurement, whole.
    EXPECT_EQ(
        quellrec::lsf::test::readTree(workspace.file(work)).findList("INST")->find("TIMS")->data,
        quellrec::lsf::test::readTree(disk / left.back()).findList("INST")->find("TIMS")->data);
    // The ring did run: the old files went.
    for (const auto& name : oldFiles) {
        EXPECT_EQ(std::count(left.begin(), left.end(), name), 0) << name << " was kept";
    }
    // The run lock's file beside the working copy is spared as well.
    std::vector<std::string> own{"0-settings.lsf"};
    if (ownFilesOnDisk) {
        own.insert(own.end(), {"0-work.lsf", "0-work.lsf.lock", "0-status.txt"});
    }
    EXPECT_EQ(strayNames(disk, own), std::vector<std::string>{});
    EXPECT_GE(available(disk) + oneFile, oneGiB);
}

INSTANTIATE_TEST_SUITE_P(SmallDisks, FullDisk,
                         testing::Values(Disk::tmpfs, Disk::fat, Disk::fakeSpace,
                                         Disk::fakeSpaceWithReserve),
                         [](const testing::TestParamInfo<Disk>& info) {
                             return diskName(info.param);
                         });

} // namespace
