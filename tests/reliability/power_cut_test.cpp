// Power cuts while the logger stores: its destination on ext4 on a loop device over a file on
// a tmpfs; at random moments the disk is copied as the cut leaves it (power_cut_disk.h), and
// each copy is met as the host's next start would meet it (cut_check.h): the boot's check
// recovers the journal, the file system must then be wholly consistent, every file under a
// measurement's name must be a whole measurement, only the newest listed file may be missing,
// and the logger started on it must clean up and store again.

#include "tests/reliability/support/cut_check.h"
#include "tests/reliability/support/loop_device.h"
#include "tests/reliability/support/measurement_file_check.h"
#include "tests/reliability/support/power_cut_disk.h"
#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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
// The logger keeps 1 GiB available; 8 MiB more make a ring of about 190 files, so that it
// deletes as it stores from the first second on.
constexpr std::uint64_t available = gibibyte + (std::uint64_t{8} << 20);
// A cut that cannot be proved of one instant is taken again; the hold makes that rare.
constexpr int attemptsPerCut = 20;

// Faults of one kind over all cuts: how many, in how many cuts, and the first few in full.
struct Tally {
    explicit Tally(std::string what) : kind(std::move(what)) {}

    std::string kind;
    std::size_t count = 0;
    int cuts = 0;
    std::vector<std::string> first;

    void add(int cut, const std::vector<std::string>& faults) {
        count += faults.size();
        cuts += !faults.empty();
        for (const std::string& fault : faults) {
            if (first.size() < 10) {
                first.push_back("cut " + std::to_string(cut) + ": " + fault);
            }
        }
    }
    std::string report() const {
        std::string text = std::to_string(count) + " " + kind + " in " + std::to_string(cuts) +
                           " cuts, the first:";
        for (const std::string& fault : first) {
            text += "\n  " + fault;
        }
        return text;
    }
};

enum class CutKind { whileStoring, afterAnotherSync, loggerHeld };

struct Variant {
    const char* name;
    const char* mountOptions; // empty: the defaults (ordered data, journal)
    int cuts;
};

// The case's name in gtest's and CTest's listings.
void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.name;
}

class PowerCut : public ::testing::TestWithParam<Variant> {};

TEST_P(PowerCut, CutsWhileStoringLeaveOnlyWholeMeasurements) {
    const Variant variant = GetParam();
    // First, while this process has one thread: mounts of a killed test go with it.
    if (const std::string problem = enterOwnMountNamespace(); !problem.empty()) {
        GTEST_SKIP() << "loop mounts are refused here: " << problem;
    }
    systest::Workspace workspace(false);
    workspace.writeScenarioAndSettings(systest::quickScenario());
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
    // The interrupt arrives during the second start, after the first cycle's store.
    restarts.writeScenario(systest::interruptedAtStart(2));

    systest::RunOptions options;
    options.environment["LUMVEX_HW_TRACE"] = ""; // no trace: it would slow every cycle
    // A logger outliving a killed test would keep its mount namespace, and so the disk, alive.
    options.wrapper = {"setpriv", "--pdeathsig", "KILL", "--"};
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
    Tally falseFiles("false files"), lost("lost files"), faults("faults of the disk"),
        restartFaults("faults of the restart");
    int retakes = 0, inFlight = 0, dirtyAsCut = 0, mended = 0, lostNewest = 0, restarted = 0;
    std::size_t checked = 0, leftovers = 0, mostLeftovers = 0, imageBytes = 0;
    bool trimmed = true;
    const auto started = Clock::now();
    for (int cut = 0; cut < variant.cuts && logger.running(); ++cut) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        // A third of the cuts come while the logger stores, a third right after another
        // program's sync, which commits whatever the logger has under way, written or not, and
        // a third after such a sync while the logger is held still at a random point of its
        // cycle (as a busy host may leave it for a moment), so that the sync commits exactly
        // that point and the cut finds it.
        const CutKind kind = static_cast<CutKind>(cut % 3);
        if (kind == CutKind::loggerHeld) {
            logger.signal(SIGSTOP);
        }
        const std::vector<std::string> listed = measurementNames(disk.destination());
        if (kind != CutKind::whileStoring) {
            disk.syncNeighbour(cut);
        }
        int attempt = 0;
        for (disk.cut(image); !image.notOfOneInstant.empty() && ++attempt < attemptsPerCut;
             disk.cut(image)) {
            ++retakes;
            std::cout << "cut " << cut << " taken again: " << image.notOfOneInstant << std::endl;
        }
        if (kind == CutKind::loggerHeld) {
            logger.signal(SIGCONT);
        }
        // Holding the device's writes depends on how the kernel serialises a tmpfs file's
        // writers: where the very first cut never holds, this kernel does not serve the test.
        if (cut == 0 && !image.notOfOneInstant.empty()) {
            logger.interrupt();
            GTEST_SKIP() << "the loop device's writes cannot be held still on this kernel: "
                         << image.notOfOneInstant;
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
        falseFiles.add(cut, findings.falseFiles);
        lost.add(cut, findings.lost);
        faults.add(cut, findings.faults);
        // A disk the checks could not recover is not one to start on.
        if (findings.faults.empty()) {
            restartFaults.add(cut, quellrec::reliability::restartFaults(copy, cutMount, restarts,
                                                                        options, samples));
            ++restarted;
        }
        fs::remove(copy);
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

    for (const Tally* tally : {&falseFiles, &lost, &faults, &restartFaults}) {
        EXPECT_EQ(tally->count, 0u) << tally->report();
    }
    std::cout << variant.cuts << " cuts in " << took << " s (" << took / variant.cuts
              << " s each); copies taken again as not of one instant: " << retakes
              << "; cuts with a write request under way: " << inFlight
              << "; e2fsck -fn unhappy before recovery: " << dirtyAsCut
              << "; e2fsck -p mended: " << mended << "; whole files checked: " << checked
              << "; false files: " << falseFiles.count << " in " << falseFiles.cuts
              << " cuts; leftovers: " << leftovers << " (at most " << mostLeftovers
              << " a cut); cuts that lost the newest listed file: " << lostNewest
              << "; restarts: " << restarted << "; mean copy "
              << imageBytes / variant.cuts / (1 << 20) << " MiB"
              << (trimmed ? "" : " (the disk could not be trimmed)") << std::endl;
    EXPECT_GT(checked, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ext4, PowerCut,
                         ::testing::Values(Variant{"DefaultMount", "", 220},
                                           Variant{"DataJournal", "data=journal", 60}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
