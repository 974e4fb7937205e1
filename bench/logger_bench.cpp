// The logger's figures against what its storage allows, all from one run: see README.md.
// Usage: quellrec_logger_bench [--quick] [DIRECTORY]
//   DIRECTORY: where the disk figures are taken (default: a fresh directory under the
//   current one); the tmpfs figures use a tmpfs mounted inside it, or /dev/shm.

#include "bench/cycle_run.h"
#include "bench/hardware_replay.h"
#include "bench/io_limits.h"
#include "bench/logger_setup.h"
#include "bench/resource_use.h"
#include "bench/scratch.h"
#include "bench/startup.h"
#include "bench/timing.h"
#include "bench/trace_check.h"
#include "testsupport/files.h"
#include "testsupport/temp_dir.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace quellrec::bench;

namespace fs = std::filesystem;

namespace {

struct Plan {
    bool quick = false;
    struct Size {
        std::uint64_t recordLength;
        int rounds;      // cycles (rounds) per run in the timing table
        int repetitions; // runs of each variant, interleaved
        int writeCycles; // cycles of the run that counts bytes written
    };
    std::vector<Size> sizes;
    int startUpRuns = 5;
};

Plan makePlan(bool quick) {
    Plan plan;
    plan.quick = quick;
    if (quick) {
        plan.sizes = {{1000, 20, 3, 10}, {100000, 6, 3, 4}};
        plan.startUpRuns = 2;
    } else {
        plan.sizes = {{1000, 40, 25, 100}, {100000, 20, 25, 30}, {10000000, 6, 8, 6}};
    }
    return plan;
}

// What one run of the timing table does.
enum class Variant { logger, simulator, a, b, c, naive };

const char* variantName(Variant variant) {
    switch (variant) {
    case Variant::logger:
        return "logger cycle";
    case Variant::simulator:
        return "simulator calls alone";
    case Variant::a:
        return lifecycleName(Lifecycle::writeSyncRename);
    case Variant::b:
        return lifecycleName(Lifecycle::rewriteCopySyncRename);
    case Variant::c:
        return lifecycleName(Lifecycle::rewriteCopySyncRenameSyncDirectory);
    case Variant::naive:
        return lifecycleName(Lifecycle::naiveWriteSync);
    }
    return "?";
}

Lifecycle lifecycleOf(Variant variant) {
    switch (variant) {
    case Variant::a:
        return Lifecycle::writeSyncRename;
    case Variant::b:
        return Lifecycle::rewriteCopySyncRename;
    case Variant::c:
        return Lifecycle::rewriteCopySyncRenameSyncDirectory;
    default:
        return Lifecycle::naiveWriteSync;
    }
}

struct Block {
    std::string fileSystem; // "disk" or "tmpfs"
    std::uint64_t recordLength = 0;
    std::uintmax_t fileBytes = 0;
    std::map<Variant, RoundFigures> figures;
};

// All variants of one record length on one file system, `repetitions` times, each time in
// another order, so that no variant always follows the same one.
Block measureBlock(const fs::path& root, const std::string& fileSystem, const fs::path& settings,
                   const Plan::Size& size) {
    std::vector<Variant> order{Variant::logger, Variant::a, Variant::b, Variant::c, Variant::naive};
    if (fileSystem == "disk") {
        order.push_back(Variant::simulator); // no file system: once is enough
    }
    // Removing thousands of files makes the next creations slow for a while on these
    // disks, so the small files on disk stay until the end; large files and tmpfs files
    // (memory) go at once, so that the memory warmed before each run is there to take.
    const bool removeAtOnce = fileSystem != "disk" || size.recordLength >= 10000000;
    std::mt19937 shuffler(static_cast<std::mt19937::result_type>(size.recordLength));
    Block block;
    block.fileSystem = fileSystem;
    block.recordLength = size.recordLength;
    std::vector<char> bytes;
    std::map<Variant, std::vector<std::vector<double>>> runs;
    for (int repetition = 0; repetition < size.repetitions; ++repetition) {
        if (repetition > 0) {
            std::shuffle(order.begin(), order.end(), shuffler);
        }
        for (const Variant variant : order) {
            const fs::path directory = root / ("run-" + std::to_string(size.recordLength) + "-" +
                                               std::to_string(static_cast<int>(variant)) + "-" +
                                               std::to_string(repetition));
            makeEmptyDirectory(directory / "data");
            const RunFiles files{settings, directory / "tmp.lsf", directory / "data",
                                 directory / "statuslog.txt"};
            // The files of the run, the working file, the logger's buffers and the
            // simulator's records.
            warmMemory(static_cast<std::size_t>(size.rounds + 4) * 4 * size.recordLength);
            if (variant == Variant::logger) {
                const CycleRun run = runLoggerCycles(files, directory / "scenario.json",
                                                     size.recordLength, size.rounds);
                if (bytes.empty()) {
                    const std::string stored = quellrec::testsupport::readFile(run.firstFile);
                    bytes.assign(stored.begin(), stored.end());
                    block.fileBytes = run.fileBytes;
                }
                check(run.fileBytes == block.fileBytes, "stored files differ in size");
                runs[variant].push_back(run.cycles);
            } else if (variant == Variant::simulator) {
                runs[variant].push_back(replayHardwareCalls(files, directory / "scenario.json",
                                                            size.recordLength, size.rounds)
                                            .cycles);
            } else {
                check(!bytes.empty(), "the limits need a stored file first");
                runs[variant].push_back(timeLifecycle(lifecycleOf(variant), files.destination,
                                                      files.working, bytes, size.rounds));
            }
            if (removeAtOnce) {
                fs::remove_all(directory);
            }
        }
    }
    for (const auto& [variant, times] : runs) {
        block.figures[variant] = summarize(times);
    }
    return block;
}

std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, seconds < 0.01 ? "%.3f" : "%.2f", seconds * 1e3);
    return text;
}

std::string lengthText(std::uint64_t recordLength) {
    return "1e" + std::to_string(static_cast<int>(std::lround(std::log10(recordLength))));
}

void printBlock(const Block& block) {
    std::printf("\n%s samples x 2 channels, %s, stored file %ju bytes (times in ms)\n",
                lengthText(block.recordLength).c_str(), block.fileSystem.c_str(), block.fileBytes);
    std::printf("  %-30s %10s %10s %21s %10s %8s\n", "", "first", "steady", "runs' steady range",
                "per s", "rounds");
    for (const auto& [variant, figures] : block.figures) {
        std::printf("  %-30s %10s %10s %10s-%-10s %10.0f %8zu\n", variantName(variant),
                    milliseconds(figures.first).c_str(), milliseconds(figures.steady).c_str(),
                    milliseconds(figures.steadyLow).c_str(),
                    milliseconds(figures.steadyHigh).c_str(), 1.0 / figures.steady, figures.rounds);
    }
}

void printSummary(const std::vector<Block>& blocks) {
    std::printf("\nSummary (steady-state medians in ms; the simulator's calls timed alone on "
                "disk, where they touch no file):\n\n");
    std::printf("| samples | fs | cycle | first cycle | (a) | (b) | (c) | naive | cycle/(b) | "
                "cycle/(c) | cycles/s | naive/s | cycles/s vs naive | simulator | "
                "simulator first | cycle - (b) - simulator |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::map<std::uint64_t, RoundFigures> simulator;
    for (const Block& block : blocks) {
        if (block.figures.count(Variant::simulator)) {
            simulator[block.recordLength] = block.figures.at(Variant::simulator);
        }
    }
    for (const Block& block : blocks) {
        const auto& f = block.figures;
        const double cycle = f.at(Variant::logger).steady;
        const double b = f.at(Variant::b).steady;
        const double naive = f.at(Variant::naive).steady;
        const RoundFigures& simulatorFigures = simulator[block.recordLength];
        const double sim = simulatorFigures.steady;
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %.2fx | %.2fx | %.0f | %.0f | "
                    "%.2fx | %s | %s | %s |\n",
                    lengthText(block.recordLength).c_str(), block.fileSystem.c_str(),
                    milliseconds(cycle).c_str(), milliseconds(f.at(Variant::logger).first).c_str(),
                    milliseconds(f.at(Variant::a).steady).c_str(), milliseconds(b).c_str(),
                    milliseconds(f.at(Variant::c).steady).c_str(), milliseconds(naive).c_str(),
                    pairedRatio(f.at(Variant::logger), f.at(Variant::b)),
                    pairedRatio(f.at(Variant::logger), f.at(Variant::c)), 1.0 / cycle, 1.0 / naive,
                    pairedRatio(f.at(Variant::naive), f.at(Variant::logger)),
                    milliseconds(sim).c_str(), milliseconds(simulatorFigures.first).c_str(),
                    milliseconds(cycle - b - sim).c_str());
    }
}

void checkSane(const Block& block) {
    for (const auto& [variant, figures] : block.figures) {
        check(figures.steady > 0 && figures.first > 0 && std::isfinite(figures.steady),
              std::string(variantName(variant)) + " has no usable time");
    }
    // Every stored file holds the samples of both channels, 2 bytes each.
    check(block.fileBytes > 4 * block.recordLength, "the stored file is smaller than its samples");
}

// The machine's load: the figures of a busy machine are slower and wider.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// How long a dirty page may wait for writeback.
std::string dirtyExpireSeconds() {
    std::ifstream in("/proc/sys/vm/dirty_expire_centisecs");
    long centiseconds = 0;
    if (!(in >> centiseconds)) {
        return "?";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", centiseconds / 100.0);
    return text;
}

void printResources(const fs::path& disk, const TmpfsDirectory& tmpfs, const fs::path& settings,
                    const Plan& plan) {
    std::printf(
        "\nBytes written per stored file (destination on disk; /proc/PID/io of the "
        "logger binary, the first two cycles left out; a page is counted when it becomes dirty, "
        "so a working copy on disk that is rewritten while still dirty counts once per "
        "writeback, every %s s here):\n\n",
        dirtyExpireSeconds().c_str());
    std::printf("| samples | working copy | file bytes | write_bytes | / file | "
                "cancelled | device counter (shared) | the binary's mean cycle, ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Plan::Size& size : plan.sizes) {
        for (const bool workingOnTmpfs : {true, false}) {
            if (workingOnTmpfs && tmpfs.path().empty()) {
                continue;
            }
            const fs::path directory = disk / ("writes-" + std::to_string(size.recordLength));
            fs::create_directories(directory);
            const fs::path working = (workingOnTmpfs ? tmpfs.path() : directory) / "tmp.lsf";
            const ResourceFigures figures =
                measureResources(directory, settings, working, directory / "data",
                                 size.recordLength, size.writeCycles);
            fs::remove(working);
            check(figures.writeBytes >= static_cast<double>(figures.fileBytes),
                  "fewer bytes written than stored");
            std::string device = "n/a";
            if (figures.deviceBytes) {
                char text[64];
                std::snprintf(text, sizeof text, "%.0f (%.2fx)", *figures.deviceBytes,
                              *figures.deviceBytes / static_cast<double>(figures.fileBytes));
                device = text;
            }
            std::printf("| %s | %s | %ju | %.0f | %.3fx | %.0f | %s | %s |\n",
                        lengthText(size.recordLength).c_str(),
                        workingOnTmpfs ? "tmpfs" : "same disk", figures.fileBytes,
                        figures.writeBytes,
                        figures.writeBytes / static_cast<double>(figures.fileBytes),
                        figures.cancelledWriteBytes, device.c_str(),
                        milliseconds(figures.cycleSeconds).c_str());
        }
    }
}

void printMemory(const fs::path& disk, const fs::path& settings, const Plan& plan) {
    const Plan::Size& size = plan.sizes.back();
    const fs::path directory = disk / "memory";
    fs::create_directories(directory);
    const ResourceFigures logger =
        measureResources(directory, settings, directory / "tmp.lsf", directory / "data",
                         size.recordLength, size.writeCycles);
    const SimulatorMemory simulator =
        measureSimulatorMemory(directory, settings, size.recordLength, size.writeCycles);
    fs::remove_all(directory);
    const long long samplesKiB = static_cast<long long>(simulator.bufferBytes / 1024);
    const long long boundKiB = 2 * samplesKiB + 8 * 1024;
    std::printf("\nPeak resident memory at %s samples x 2 channels (KiB; file %ju bytes):\n\n",
                lengthText(size.recordLength).c_str(), logger.fileBytes);
    std::printf("| | logger process | simulator's share | logger's own | buffers + one copy "
                "+ 8 MiB | own / that |\n|---|---|---|---|---|---|\n");
    const std::pair<const char*, std::pair<long long, long long>> rows[] = {
        {"after the first cycle", {logger.peakFirstKiB, simulator.firstKiB}},
        {"steady state", {logger.peakSteadyKiB, simulator.steadyKiB}}};
    for (const auto& [label, peaks] : rows) {
        const long long own = peaks.first - peaks.second;
        std::printf("| %s | %lld | %lld | %lld | %lld | %.2fx |\n", label, peaks.first,
                    peaks.second, own, boundKiB, static_cast<double>(own) / boundKiB);
    }
    check(logger.peakSteadyKiB >= samplesKiB, "the logger's peak is below its sample buffers");
}

void printStartUp(const fs::path& disk, const fs::path& settings, const Plan& plan) {
    const fs::path directory = disk / "startup";
    fs::create_directories(directory);
    const StartUpFigures f = measureStartUp(directory, settings, plan.startUpRuns);
    std::printf("\nStart-up with 10000 files in the destination (ms, medians of %d runs):\n\n",
                plan.startUpRuns);
    std::printf("| part | ms |\n|---|---|\n");
    std::printf("| a bare process (/bin/true), start to end | %s |\n",
                milliseconds(f.bareProcess).c_str());
    std::printf("| the logger from its start to its hardware library's start | %s |\n",
                milliseconds(f.toLibraryStart).c_str());
    std::printf("|   of it, process start and library load (a process with the logger's "
                "libraries that returns at once) | %s |\n",
                milliseconds(f.libraryLoad).c_str());
    std::printf("|   of it, LED enumeration (a process that lists the LEDs as the logger does, "
                "less one that does not) | %s |\n",
                milliseconds(f.ledEnumeration).c_str());
    std::printf("|   of it, listing 10000 files (against a run with an empty destination; in "
                "this process %s) | %s |\n",
                milliseconds(f.inProcessListing).c_str(), milliseconds(f.listing).c_str());
    std::printf("|   of it, the rest: options, status file, signal handlers | %s |\n",
                milliseconds(f.toLibraryStartEmpty - f.libraryLoad - f.ledEnumeration).c_str());
    std::printf("| hardware library start to the first oscilloscope start (settings copy and "
                "open, instrument search, configuration) | %s |\n",
                milliseconds(f.toFirstStart - f.toLibraryStart).c_str());
    std::printf("| the first cycle (1e3 samples) | %s |\n", milliseconds(f.firstCycle).c_str());
    std::printf("| in all, start to the end of the first cycle | %s |\n",
                milliseconds(f.toFirstStart + f.firstCycle).c_str());
    check(f.toLibraryStart > f.libraryLoad && f.toFirstStart > f.toLibraryStart &&
              f.inProcessListing > 0,
          "start-up figures out of order");
}

} // namespace

int main(int argc, char** argv) {
    try {
        bool quick = false;
        fs::path parent = fs::current_path();
        bool parentGiven = false;
        for (int index = 1; index < argc; ++index) {
            const std::string argument = argv[index];
            if (argument == "--quick") {
                quick = true;
            } else if (argument.rfind("-", 0) == 0 || parentGiven) {
                std::fprintf(stderr, "usage: quellrec_logger_bench [--quick] [DIRECTORY]\n");
                return 2;
            } else {
                parent = argument;
                parentGiven = true;
            }
        }
        fs::create_directories(parent);
        // Absolute: the logger binary runs inside it with paths into it.
        const quellrec::testsupport::TempDir work("quellrec-bench", fs::absolute(parent));
        const Plan plan = makePlan(quick);
        const fs::path disk = work.path() / "disk";
        makeEmptyDirectory(disk);
        const TmpfsDirectory tmpfs(work.path() / "tmpfs");
        std::printf("load average at the start: %s\n", loadAverage().c_str());
        std::printf("disk: %s%s\ntmpfs: %s\n", disk.c_str(),
                    isTmpfs(disk) ? " (itself a tmpfs: its figures are no disk's)" : "",
                    tmpfs.how().c_str());
        std::printf("%s: each variant's runs interleaved with the others' in shuffled order; "
                    "steady state = every cycle after the first of each run; ratios are medians "
                    "of the runs' paired ratios\n",
                    quick ? "quick run" : "full run");
        const fs::path settings = work.path() / "standalone.lsf";
        buildSettingsFile(settings);
        checkReplayMatchesCycle(disk, settings);

        std::vector<Block> blocks;
        for (const Plan::Size& size : plan.sizes) {
            blocks.push_back(measureBlock(disk, "disk", settings, size));
            if (!tmpfs.path().empty()) {
                blocks.push_back(measureBlock(tmpfs.path(), "tmpfs", settings, size));
            }
        }
        for (const Block& block : blocks) {
            checkSane(block);
            printBlock(block);
        }
        printSummary(blocks);
        std::printf("\nEach logger cycle includes the signal that times it: %.2f us here.\n",
                    timingSignalSeconds() * 1e6);
        printResources(disk, tmpfs, settings, plan);
        printMemory(disk, settings, plan);
        printStartUp(disk, settings, plan);
        std::printf("\nload average at the end: %s\n", loadAverage().c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "quellrec_logger_bench: %s\n", error.what());
        return 1;
    }
}
