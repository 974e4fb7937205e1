// The logger storing onto a FAT32 volume, as on a USB stick or an SD card: a FAT32 image
// mounted with fusefat (skipped where /dev/fuse cannot be used). Whole measurements under
// names FAT keeps as they are, a stored name written over by rename, kills mid-cycle that
// leave no partial file under a measurement's name, and a stick pulled during the run.
// The ring and "disk full?" on a small FAT volume are tests/reliability's FullDisk.*/Fat32.

#include "app/driver.h"
#include "app/output_store.h"
#include "lsf/lsf.h"
#include "lsf/tests/support/lsf_builder.h"
#include "tests/reliability/support/killed_runs.h"
#include "tests/reliability/support/measurement_file_check.h"
#include "tests/removable/support/fat_volume.h"
#include "tests/system/system_expectations.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

namespace {

using namespace quellrec::lsf;
using namespace quellrec::app;
} // namespace

using quellrec::reliability::hiddenNames;
using quellrec::reliability::killDuringCycles;
using quellrec::reliability::measurementFault;
using quellrec::reliability::strayNames;
using quellrec::removable::FatVolume;
using quellrec::systest::isMeasurementName;
using quellrec::systest::Json;
namespace fs = std::filesystem;

namespace {

// The logger keeps 1 GiB available, so a volume needs a little more than that.
constexpr std::uint64_t volumeSize = 1200ull * 1048576;
constexpr std::uint64_t recordLength = 64; // tiny records: cycles of a few milliseconds

std::vector<std::string> measurementNames(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (isMeasurementName(entry.path().filename().string())) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class FatDestination : public testing::Test {
protected:
    void SetUp() override {
        volume = std::make_unique<FatVolume>(workspace.file("stick.img"), stick, volumeSize);
        if (!volume->problem().empty()) {
            GTEST_SKIP() << "no FAT32 volume here: " << volume->problem();
        }
        fs::create_directory(data);
        Json settings = quellrec::systest::demoSettings();
        settings["oscilloscope"]["sampler"]["next"]["record_length"] = recordLength;
        workspace.writeScenarioAndSettings(quellrec::systest::quickScenario(), settings);
        options.arguments = {"--destination", data.string()};
        options.environment["LUMVEX_HW_TRACE"] = ""; // no trace: it would slow every cycle
    }

    // Every measurement file in the destination is whole; returns how many there are.
    std::size_t expectWholeMeasurements() {
        const auto names = measurementNames(data);
        for (const auto& name : names) {
            EXPECT_EQ(measurementFault(data / name, {1, 2}, recordLength), "") << name;
        }
        return names.size();
    }

    quellrec::systest::Workspace workspace;
    fs::path stick = workspace.file("stick");
    fs::path data = stick / "data";
    quellrec::systest::RunOptions options;
    std::unique_ptr<FatVolume> volume; // unmounted before the workspace goes
};

TEST_F(FatDestination, StoresWholeMeasurementsUnderTheirNames) {
    constexpr int cycles = 20;
    workspace.writeScenario(quellrec::systest::interruptedAtStart(cycles + 1));
    // East of UTC: the offset's "+" is in every name, and FAT's long names keep it.
    options.environment["TZ"] = "QRT-2";
    const quellrec::systest::RunResult result = quellrec::systest::runLogger(workspace, options);
    quellrec::systest::expectExit(result, 0);
    EXPECT_EQ(quellrec::systest::record(workspace.status()).text, "Measuring");
    EXPECT_EQ(strayNames(data), std::vector<std::string>{});
    EXPECT_EQ(expectWholeMeasurements(), static_cast<std::size_t>(cycles));
    for (const auto& name : measurementNames(data)) {
        EXPECT_NE(name.find("+0200_10001.lsf"), std::string::npos) << name;
    }
}

// The store itself on the volume: no mode to keep, a name stored again is replaced whole by
// the rename, and no temporary name is left behind.
TEST_F(FatDestination, StoreReplacesAStoredNameAndLeavesNoTemporaryFile) {
    const fs::path working = workspace.file("tmp.lsf");
    quellrec::lsf::test::writeLsf(working, {});
    auto settings = std::make_shared<LSF>(working.string(), 1);
    const std::string name = "2026-12-31T12-00-00-000000001+0100_10001.lsf";
    {
        std::ofstream(data / name) << std::string(100000, 'x'); // longer than the new file
    }
    OutputStore store(data);
    // A file system in user space: whether it keeps modes, the first mode change tells; fusefat
    // does not implement them, and from then on only the data are copied.
    EXPECT_EQ(store.permissionSupport(), PermissionSupport::untried);
    store.store(settings, name);
    EXPECT_EQ(store.permissionSupport(), PermissionSupport::notHeld);
    std::ifstream stored(data / name, std::ios::binary);
    std::ifstream original(working, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}),
              std::string(std::istreambuf_iterator<char>(original), {}));
    EXPECT_EQ(hiddenNames(data), std::vector<std::string>{});
    EXPECT_EQ(store.names().size(), 2u);
}

TEST_F(FatDestination, KilledDuringCyclesLeavesOnlyWholeMeasurements) {
    constexpr int kills = 40;
    options.timeout = std::chrono::seconds(20);
    const int killedWhileMeasuring =
        killDuringCycles(workspace, options, kills, std::chrono::microseconds(40000), 20261231);
    const std::vector<std::string> leftovers = hiddenNames(data);
    EXPECT_EQ(strayNames(data, leftovers), std::vector<std::string>{});
    const std::size_t whole = expectWholeMeasurements();
    std::cout << "kills during cycles: " << killedWhileMeasuring << " of " << kills
              << ", whole measurement files: " << whole
              << ", hidden leftovers of a copy: " << leftovers.size() << std::endl;
    EXPECT_GE(killedWhileMeasuring, kills - 2);
    EXPECT_GT(whole, 0u);

    // The next run stores beside whatever the kills left.
    workspace.writeScenario(quellrec::systest::interruptedAtStart(3));
    const quellrec::systest::RunResult result = quellrec::systest::runLogger(workspace, options);
    quellrec::systest::expectExit(result, 0);
    EXPECT_EQ(expectWholeMeasurements(), whole + 2);
}

// The working copy made on the stick: the settings file's copy carries a mode, which fusefat
// refuses as not implemented; then only the data are copied, as the store does.
TEST_F(FatDestination, WorkingCopyOnTheStickIsCopiedWithoutItsMode) {
    const fs::path working = stick / "tmp.lsf";
    const auto settings = loadSettings(workspace.file("standalone.lsf").string(), working.string());
    ASSERT_NE(settings->scopeSection(), nullptr);
    EXPECT_EQ(quellrec::testsupport::readFile(working),
              quellrec::testsupport::readFile(workspace.file("standalone.lsf")));
}

// `umount -l` of a stick that is the destination itself: its path is then the bare mount point
// on the host's disk. The logger keeps to the stick it locked and ends the run at its next store
// instead of filling the host's disk beneath it.
TEST_F(FatDestination, DetachedStickEndsTheRunAndNothingGoesBeneathIt) {
    options.arguments = {"--destination", stick.string()};
    options.timeout = std::chrono::seconds(30);
    quellrec::systest::LoggerProcess logger(workspace, options);
    ASSERT_TRUE(logger.waitUntil([&] { return measurementNames(stick).size() >= 10; },
                                 std::chrono::seconds(15)));
    volume->pull();
    const quellrec::systest::RunResult result = logger.wait();
    quellrec::systest::expectExit(result, 1);
    const auto record = quellrec::systest::record(workspace.status());
    EXPECT_EQ(record.text, "Exceptionfilesystem error: the destination directory was moved or its "
                           "file system unmounted: Stale file handle [" +
                               stick.string() + "]: 116");
    EXPECT_TRUE(fs::is_empty(stick)) << "the logger wrote beneath the detached stick";

    volume->mountAgain();
    ASSERT_EQ(volume->problem(), "");
    EXPECT_EQ(strayNames(stick, hiddenNames(stick)), std::vector<std::string>{"data"});
    const auto names = measurementNames(stick);
    EXPECT_GE(names.size(), 10u);
    for (const auto& name : names) {
        EXPECT_EQ(measurementFault(stick / name, {1, 2}, recordLength), "") << name;
    }
}

// A stick pulled out while the logger stores onto it: the next store fails, the run ends with
// the file-system error and exit status 1, nothing is written to the directory beneath the
// mount, and every file stored before the pull is whole on the stick.
TEST_F(FatDestination, PulledStickEndsTheRunAndKeepsWhatWasStored) {
    options.timeout = std::chrono::seconds(30);
    quellrec::systest::LoggerProcess logger(workspace, options);
    ASSERT_TRUE(logger.waitUntil([&] { return measurementNames(data).size() >= 10; },
                                 std::chrono::seconds(15)));
    volume->pull();
    const quellrec::systest::RunResult result = logger.wait();
    quellrec::systest::expectExit(result, 1);
    const auto record = quellrec::systest::record(workspace.status());
    EXPECT_EQ(record.level, "ERROR");
    EXPECT_EQ(record.text.rfind("Exceptionfilesystem error: ", 0), 0u) << record.text;
    EXPECT_NE(record.text.find(data.string()), std::string::npos) << record.text;
    EXPECT_FALSE(fs::exists(data)) << "the logger wrote beneath the pulled stick";

    volume->mountAgain();
    ASSERT_EQ(volume->problem(), "");
    EXPECT_EQ(strayNames(data, hiddenNames(data)), std::vector<std::string>{});
    EXPECT_GE(expectWholeMeasurements(), 10u);
}

} // namespace
