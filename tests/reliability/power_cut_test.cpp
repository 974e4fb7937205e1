// Power cuts while the logger stores: its destination on ext4 on a loop device over a file on
// a tmpfs; at random moments the disk is copied as the cut leaves it (power_cut_disk.h), and
// each copy is met as the host's next start would meet it: the boot's check recovers the
// journal, the file system must then be wholly consistent, every file under a measurement's
// name must be a whole measurement, only the newest listed file may be missing, and the
// logger started on it must clean up and store again.

#include "tests/reliability/support/cut_check.h"
#include "tests/reliability/support/loop_device.h"
#include "tests/reliability/support/measurement_file_check.h"
#include "tests/reliability/support/power_cut_disk.h"
#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>

using namespace quellrec::reliability;
namespace fs = std::filesystem;
namespace systest = quellrec::systest;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t samples = 10000; // the demo settings' record length: 42776-byte files
constexpr std::uint64_t gibibyte = std::uint64_t{1} << 30;
// The logger keeps 1 GiB available; 16 MiB more make a ring of about 380 files, so that it
// deletes as it stores from the first seconds on.
constexpr std::uint64_t available = gibibyte + (std::uint64_t{16} << 20);
// A cut that cannot be proved of one instant is taken again; the hold makes that rare.
constexpr int attemptsPerCut = 20;
// Faults printed in full; the rest are counted.
constexpr std::size_t faultsShown = 20;

struct Variant {
    const char* name;
    const char* mountOptions; // empty: the defaults (ordered data, journal)
    int cuts;
};

class PowerCut : public ::testing::TestWithParam<Variant> {};

systest::Json stopAfterFirstStore() {
    // The interrupt arrives during the second start, after the first cycle's store.
    return systest::withFault(
        systest::quickScenario(),
        {{"function", "lumvex_hw_oscilloscope_start"}, {"call", 2}, {"signal", 2}});
}

TEST_P(PowerCut, CutsWhileStoringLeaveOnlyWholeMeasurements) {
    const Variant variant = GetParam();
    // First, while this process has one thread: mounts of a killed test go with it.
    if (const std::string problem = enterOwnMountNamespace(); !problem.empty()) {
        GTEST_SKIP() << "loop mounts are refused here: " << problem;
    }
    systest::Workspace workspace(false);
    workspace.writeSettings(systest::demoSettings());
    workspace.writeScenario(systest::quickScenario());
    PowerCutDisk disk(workspace.file("store"), workspace.file("live"), variant.mountOptions,
                      available);
    if (!disk.problem().empty()) {
        GTEST_SKIP() << "loop mounts are refused here: " << disk.problem();
    }
    const fs::path cutMount = workspace.file("cut");
    fs::create_directory(cutMount);
    const fs::path files = disk.scratch("files");
    fs::create_directory(files);

    systest::Workspace restarts(false);
    restarts.writeSettings(systest::demoSettings());
    restarts.writeScenario(stopAfterFirstStore());

    systest::RunOptions options;
    options.environment["LUMVEX_HW_TRACE"] = ""; // no trace: it would slow every cycle
    options.timeout = std::chrono::minutes(30);
    systest::RunOptions logging = options;
    logging.arguments = {"-d", disk.destination().string()};
    options.timeout = std::chrono::seconds(60);
    systest::LoggerProcess logger(workspace, logging);
    ASSERT_TRUE(logger.waitUntil([&] { return measurementNames(disk.destination()).size() >= 50; },
                                 std::chrono::seconds(60)))
        << "the logger did not store 50 files: " << workspace.status().dump();

    std::mt19937 random(20270103);
    std::uniform_int_distribution<int> pause(0, 20000);
    DiskImage image;
    std::vector<std::string> faults;
    std::size_t faultCount = 0;
    int retakes = 0, inFlight = 0, dirtyAsCut = 0, mended = 0, lostNewest = 0;
    std::size_t checked = 0, leftovers = 0, mostLeftovers = 0, imageBytes = 0;
    bool trimmed = true;
    const auto started = Clock::now();
    for (int cut = 0; cut < variant.cuts && logger.running(); ++cut) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        const std::vector<std::string> listed = measurementNames(disk.destination());
        int attempt = 0;
        for (disk.cut(image); !image.notOfOneInstant.empty() && ++attempt < attemptsPerCut;
             disk.cut(image)) {
            ++retakes;
            std::cout << "cut " << cut << " taken again: " << image.notOfOneInstant << std::endl;
        }
        ASSERT_EQ(image.notOfOneInstant, "")
            << "cut " << cut << ": no copy of one instant in " << attemptsPerCut << " attempts";
        inFlight += image.writesInFlight > 0;
        for (const auto& run : image.runs) {
            imageBytes += run.length;
        }

        const fs::path copy = disk.scratch("cut.img");
        image.writeTo(copy);
        const CutFindings findings = checkCut(copy, cutMount, files, listed, samples);
        std::vector<std::string> cutFaults = findings.faults;
        if (findings.faults.empty()) {
            const std::vector<std::string> restart =
                restartFaults(copy, cutMount, restarts, options, samples);
            cutFaults.insert(cutFaults.end(), restart.begin(), restart.end());
        }
        fs::remove(copy);
        for (const std::string& fault : cutFaults) {
            if (faults.size() < faultsShown) {
                faults.push_back("cut " + std::to_string(cut) + ": " + fault);
            }
        }
        faultCount += cutFaults.size();
        dirtyAsCut += findings.fsckAsCut != 0;
        mended += findings.fsckPreen == 1;
        lostNewest += findings.lostNewest;
        checked += findings.measurements;
        leftovers += findings.leftovers;
        mostLeftovers = std::max(mostLeftovers, findings.leftovers);
        trimmed = disk.trim() && trimmed;
    }
    const auto took = std::chrono::duration<double>(Clock::now() - started).count();

    ASSERT_TRUE(logger.running()) << "the logger ended during the cuts: "
                                  << workspace.status().dump();
    logger.interrupt();
    systest::expectExit(logger.wait(), 0);
    // After a clean end the live destination holds only whole files.
    EXPECT_EQ(destinationFault(disk.destination(), {1, 2}, samples), "");

    for (const std::string& fault : faults) {
        ADD_FAILURE() << fault;
    }
    EXPECT_EQ(faultCount, 0u) << "faults in all (the first " << faultsShown << " shown above)";
    std::cout << variant.cuts << " cuts in " << took << " s (" << took / variant.cuts
              << " s each); copies retaken as not of one instant: " << retakes
              << "; cuts with a write request under way: " << inFlight
              << "; e2fsck -fn unhappy before recovery: " << dirtyAsCut
              << "; e2fsck -p mended: " << mended << "; whole files checked: " << checked
              << "; leftovers: " << leftovers << " (at most " << mostLeftovers
              << " a cut); cuts that lost the newest listed file: " << lostNewest << "; mean copy "
              << imageBytes / variant.cuts / (1 << 20) << " MiB"
              << (trimmed ? "" : " (the disk could not be trimmed)") << std::endl;
    EXPECT_GT(checked, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ext4, PowerCut,
                         ::testing::Values(Variant{"DefaultMount", "", 220},
                                           Variant{"DataJournal", "data=journal", 60}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
