// The logger's figures against what its storage allows, all from one run: see README.md.
// Usage: quellrec_logger_bench [--quick] [DIRECTORY]
//   DIRECTORY: where the disk figures are taken (default: a fresh directory under the
//   current one); the tmpfs figures use a tmpfs mounted inside it, or /dev/shm.

#include "bench/cycle_run.h"
#include "bench/full_ring.h"
#include "bench/io_limits.h"
#include "bench/logger_setup.h"
#include "bench/resource_use.h"
#include "bench/scratch.h"
#include "bench/start_timer.h"
#include "bench/startup.h"
#include "bench/syscall_table.h"
#include "bench/timing_table.h"
#include "bench/trace_check.h"
#include "testsupport/files.h"
#include "testsupport/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/utsname.h>
#include <unistd.h>

using namespace quellrec::bench;

namespace fs = std::filesystem;

namespace {

// The choices that separate a quick run from a full one, made once by makePlan and read by the
// measuring and printing code. The order of `sizes` matters: main counts allocations and system
// calls at the first, and printMemory measures the last.
struct Plan {
    bool quick = false;
    // Filled by position in makePlan, so a field added or moved here must be matched in each row
    // there.
    struct Size {
        std::uint64_t recordLength;
        int rounds;      // cycles (rounds) per run in the timing table
        int repetitions; // runs of each variant, interleaved
        int writeCycles; // cycles of the run that counts bytes written
        // False makes main pass a ring budget of 0 for the disk block; the next field does the
        // same for tmpfs.
        bool ringOnDisk;
        bool ringOnTmpfs;
    };
    std::vector<Size> sizes;
    int startUpRuns = 5;
    // The two must differ, the second being the longer: the cost of a cycle is the difference of
    // the counts over the difference of the lengths, here 550 - 50 = 500 cycles.
    int syscallShortRun = 50; // the two run lengths of a system call count
    int syscallLongRun = 550;
};

Plan makePlan(bool quick) {
    Plan plan;
    plan.quick = quick;
    if (quick) {
        // The first row reads: 1000 samples, 20 rounds in each of 3 runs per variant, 10 cycles
        // for the count of bytes written, and a full ring on both file systems.
        plan.sizes = {{1000, 20, 3, 10, true, true}, {100000, 6, 3, 4, false, false}};
        plan.startUpRuns = 2;
        plan.syscallShortRun = 10;
        plan.syscallLongRun = 30;
    } else {
        // A full ring at 1e7 on tmpfs would hold gigabytes of memory.
        plan.sizes = {{1000, 40, 25, 100, true, true},
                      {100000, 20, 25, 30, true, true},
                      {10000000, 6, 8, 6, true, false}};
    }
    return plan;
}

// The real files a full ring holds at the old end (the rest are empty): enough that a
// deleted file was stored hundreds of stores earlier, little enough for the machine.
constexpr std::uintmax_t diskRingBudget = std::uintmax_t{1} << 30;
// Counting just two channels of 16-bit samples, a file of 1000 samples takes 4000 bytes, and this
// budget covers all 10001 entries; at 100000 samples it is enough for at most 671 real copies.
constexpr std::uintmax_t tmpfsRingBudget = std::uintmax_t{256} << 20;

void printSyscalls(const std::vector<SyscallRow>& rows, std::uint64_t recordLength,
                   const Plan& plan) {
    std::printf("\nSystem calls per cycle at %s (strace -f -c of runs of %d and of %d cycles, "
                "the difference divided by %d, so that start and end cancel, the median of three "
                "such pairs; counted apart from the timing runs; the logger is its binary):\n\n",
                lengthText(recordLength).c_str(), plan.syscallShortRun, plan.syscallLongRun,
                plan.syscallLongRun - plan.syscallShortRun);
    std::printf("| variant | per cycle: by call |\n|---|---|\n");
    // A variant whose calls could not be counted keeps its row and says so, which keeps it apart
    // from a count of zero.
    for (const SyscallRow& row : rows) {
        std::printf("| %s | %s |\n", variantName(row.variant).c_str(),
                    row.counts ? describeCounts(*row.counts).c_str()
                               : "not counted (no strace, or it cannot trace here)");
    }
}

// Allocations (operator new calls) per steady cycle of the logger in this process, in a fresh
// directory and in a full ring: the median and the most of the cycles after the second.
void printAllocations(const fs::path& root, const fs::path& settings, std::uint64_t recordLength) {
    // Must stay above 2: the first two cycles are dropped below, and the largest of an empty range
    // cannot be read.
    constexpr int cycles = 200;
    makeEmptyDirectory(root);
    // One stored file is made first, since its bytes fill the ring and its size decides how many
    // real copies fit the budget.
    const std::vector<char> bytes = storedFileBytes(root, settings, recordLength);
    const fs::path ring = root / "ring";
    fillFullRing(ring, bytes, std::uintmax_t{1} << 30);
    std::printf(
        "\nAllocations per cycle at %s (operator new, counted in this process over %d "
        "cycles, the first two left out):\n\n| destination | median | most |\n|---|---|---|\n",
        lengthText(recordLength).c_str(), cycles);
    // Both passes use the same settings and record length and get a run directory of their own, so
    // the destination is what differs between the two rows.
    for (const bool fullRing : {true, false}) {
        const fs::path directory = root / (fullRing ? "run-ring" : "run-fresh");
        makeEmptyDirectory(directory / "data");
        const RunFiles files{settings, directory / "tmp.lsf", fullRing ? ring : directory / "data",
                             directory / "statuslog.txt"};
        CycleRun run = runLoggerCycles(files, directory / "scenario.json", recordLength, cycles);
        // The first two cycles make what later ones use again: the first flush rewrites the
        // working copy, the second is the first in place and makes its span buffers.
        std::vector<double> steady(run.allocations.begin() + 2, run.allocations.end());
        std::printf("| %s | %.0f | %.0f |\n", fullRing ? "full ring" : "fresh directory",
                    median(steady), *std::max_element(steady.begin(), steady.end()));
    }
    // The ring can hold up to 1 GiB of copies, which is memory when the root lies on tmpfs, so it
    // goes before the next measurement.
    fs::remove_all(root);
}

// The machine's load: the figures of a busy machine are slower and wider.
std::string loadAverage() {
    // The first three fields are the averages over 1, 5 and 15 minutes; the rest of the line is
    // not read. If the file cannot be read, the text is just two spaces.
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The machine: figures differ from one kind of processor or kernel to another, so they say
// where they were taken.
std::string machineText() {
    std::ifstream cpuInfo("/proc/cpuinfo");
    std::string line;
    std::string model = "?";
    // The file repeats its block for each processor, so the first match is enough. On a system
    // whose file has no such line, the model stays "?".
    while (std::getline(cpuInfo, line)) {
        if (line.starts_with("model name")) {
            // Skips the colon and the space after it: "model name : X" gives "X".
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname system{};
    ::uname(&system);
    // Counts the processors online now, which can be fewer than the machine has.
    return model + ", " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " processors, " +
           system.sysname + " " + system.release;
}

// How long a dirty page may wait for writeback.
std::string dirtyExpireSeconds() {
    std::ifstream in("/proc/sys/vm/dirty_expire_centisecs");
    long centiseconds = 0;
    if (!(in >> centiseconds)) {
        return "?";
    }
    // The kernel gives hundredths of a second: 3000 is printed as "30".
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", centiseconds / 100.0);
    return text;
}

// Prints one row per size and place of the working copy. The destination is on disk in both cases,
// so the tmpfs row shows the cost of the stored files without the working copy, and the other row
// shows both together.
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
            // Without a tmpfs the row is left out, not measured somewhere else under a wrong
            // label.
            if (workingOnTmpfs && tmpfs.path().empty()) {
                continue;
            }
            const fs::path directory = disk / ("writes-" + std::to_string(size.recordLength));
            fs::create_directories(directory);
            const fs::path working = (workingOnTmpfs ? tmpfs.path() : directory) / "tmp.lsf";
            const ResourceFigures figures =
                measureResources(directory, settings, working, directory / "data",
                                 size.recordLength, size.writeCycles);
            // Removed after each measurement, so the next one does not start with an old working
            // copy and a tmpfs gets its memory back.
            fs::remove(working);
            // A stored file dirties at least its own bytes, so a smaller figure means the counter
            // missed the stores, and a ratio from it would mean nothing.
            check(figures.writeBytes >= static_cast<double>(figures.fileBytes),
                  "fewer bytes written than stored");
            std::string device = "n/a";
            // The counter belongs to the whole device, so writes by other processes are in it too;
            // where it cannot be had, the column says "n/a".
            if (figures.deviceBytes) {
                char text[64];
                std::snprintf(text, sizeof text, "%.0f (%.2fx)", *figures.deviceBytes,
                              *figures.deviceBytes / static_cast<double>(figures.fileBytes));
                device = text;
            }
            // The ratio is bytes written over file size: 4400 bytes written for a file of 4000
            // print as 1.100x. The %ju needs `fileBytes` to be a std::uintmax_t.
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

// Compares two separate processes at the same record length and number of cycles, the logger and
// the replay of its hardware calls, and takes the simulator's share off the logger's peak. What is
// left is set against a bound worked out from the size of the sample buffers.
void printMemory(const fs::path& disk, const fs::path& settings, const Plan& plan) {
    // The last size is the largest in both plans, and a size added after it would move this table
    // to that size.
    const Plan::Size& size = plan.sizes.back();
    const fs::path directory = disk / "memory";
    fs::create_directories(directory);
    const ResourceFigures logger =
        measureResources(directory, settings, directory / "tmp.lsf", directory / "data",
                         size.recordLength, size.writeCycles);
    const SimulatorMemory simulator =
        measureSimulatorMemory(directory, settings, size.recordLength, size.writeCycles);
    fs::remove_all(directory);
    // Whole KiB, rounded down: two channels of 10000000 samples at 2 bytes are 40000000 bytes, or
    // 39062 KiB. The bound is then 2 * 39062 + 8192 = 86316 KiB.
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
        // The two peaks come from different processes, so this is an estimate and is not kept from
        // going below zero.
        const long long own = peaks.first - peaks.second;
        std::printf("| %s | %lld | %lld | %lld | %lld | %.2fx |\n", label, peaks.first,
                    peaks.second, own, boundKiB, static_cast<double>(own) / boundKiB);
    }
    // The filled buffers are part of the resident memory, so a lower peak would mean that the
    // measurement itself went wrong.
    check(logger.peakSteadyKiB >= samplesKiB, "the logger's peak is below its sample buffers");
}

// Splits the start into parts, several of them found by subtracting one median from another. Such
// a part carries the noise of both runs, so a very short one can even come out negative, and the
// parts need not add up exactly to the total.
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
    // Starts from the run with an empty destination, so the listing is not in it: 30 ms to the
    // library's start, less 12 for loading and 5 for the LEDs, leaves 13.
    std::printf("|   of it, the rest: options, status file, signal handlers | %s |\n",
                milliseconds(f.toLibraryStartEmpty - f.libraryLoad - f.ledEnumeration).c_str());
    // Both times count from the start of the process, so their difference is the stretch between
    // the two events.
    std::printf("| hardware library start to the first oscilloscope start (settings copy and "
                "open, instrument search, configuration) | %s |\n",
                milliseconds(f.toFirstStart - f.toLibraryStart).c_str());
    std::printf("| the first cycle (1e3 samples) | %s |\n", milliseconds(f.firstCycle).c_str());
    std::printf("| in all, start to the end of the first cycle | %s |\n",
                milliseconds(f.toFirstStart + f.firstCycle).c_str());
    // The start of the library comes after loading it and before the first measurement, so any
    // other order shows a failed measurement, not a fast start.
    check(f.toLibraryStart > f.libraryLoad && f.toFirstStart > f.toLibraryStart &&
              f.inProcessListing > 0,
          "start-up figures out of order");
}

// `--lifecycle a|b|c|naive DESTINATION WORKING STORED ROUNDS PREFIX`: one run of a limit
// alone, so that its system calls can be counted (syscall_table.cpp).
int runLifecycle(char** argv) {
    // The caller passes argv + 1, so argv[0] is the flag itself and the six values follow from 1
    // to 6. The file is read whole before the rounds begin.
    const std::string stored = quellrec::testsupport::readFile(argv[4]);
    // The times are dropped, since this mode exists for the system calls it makes; an unknown word
    // or a failed call throws and ends in main's handler.
    timeLifecycle(lifecycleOfWord(argv[1]), argv[2], argv[3],
                  std::vector<char>(stored.begin(), stored.end()), std::stoi(argv[5]), argv[6]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        // Eight are the program, the flag and its six values. With another number of arguments the
        // flag reaches the loop below, which answers with the usage text and exit code 2.
        if (argc == 8 && std::string(argv[1]) == "--lifecycle") {
            return runLifecycle(argv + 1);
        }
        bool quick = false;
        fs::path parent = fs::current_path();
        bool parentGiven = false;
        for (int index = 1; index < argc; ++index) {
            const std::string argument = argv[index];
            if (argument == "--quick") {
                // rfind from position 0 matches just at the start, so this asks whether the
                // argument begins with a dash. A second directory is refused the same way.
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
        // Declared after `work`, so it is destroyed first, while the directory that contains its
        // path still exists.
        const TmpfsDirectory tmpfs(work.path() / "tmpfs");
        std::printf("machine: %s\n", machineText().c_str());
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
        // Done before the long measurements, so a replay that no longer follows the logger's cycle
        // ends the run early.
        checkReplayMatchesCycle(disk, settings);

        const fs::path serviceRoot = tmpfs.path().empty() ? fs::path() : tmpfs.path() / "service";
        std::vector<Block> blocks;
        for (const Plan::Size& size : plan.sizes) {
            // The same plan serves both file systems, with just the name and the ring budget
            // changed for tmpfs, so the two blocks of a size have equal rounds and repetitions.
            BlockPlan block{"disk", size.recordLength, size.rounds, size.repetitions,
                            size.ringOnDisk ? diskRingBudget : 0};
            blocks.push_back(measureBlock(disk, serviceRoot, settings, block));
            if (!tmpfs.path().empty()) {
                block.fileSystem = "tmpfs";
                block.ringBudget = size.ringOnTmpfs ? tmpfsRingBudget : 0;
                blocks.push_back(measureBlock(tmpfs.path(), {}, settings, block));
            }
        }
        // Printing waits until all blocks are measured, and each block is checked right before its
        // own table, so no table appears for a block that fails the check.
        for (const Block& block : blocks) {
            checkSane(block);
            printBlock(block);
        }
        printSummary(blocks);
        std::printf("\nEach logger cycle includes the note of its start (one clock read): %.3f "
                    "us here.\n",
                    startNoteSeconds() * 1e6);
        // The first size is 1000 samples in both plans, so these counts can be compared between a
        // quick and a full run.
        const std::uint64_t countedLength = plan.sizes.front().recordLength;
        printAllocations((tmpfs.path().empty() ? disk : tmpfs.path()) / "allocations", settings,
                         countedLength);
        printSyscalls(countCycleSyscalls((tmpfs.path().empty() ? disk : tmpfs.path()) / "syscalls",
                                         settings, countedLength, plan.syscallShortRun,
                                         plan.syscallLongRun),
                      countedLength, plan);
        printResources(disk, tmpfs, settings, plan);
        printMemory(disk, settings, plan);
        printStartUp(disk, settings, plan);
        std::printf("\nload average at the end: %s\n", loadAverage().c_str());
        return 0;
    } catch (const std::exception& error) {
        // Standard output is buffered when it goes to a file or a pipe; flushing it first puts the
        // tables already printed ahead of the error message.
        std::fflush(stdout);
        std::fprintf(stderr, "quellrec_logger_bench: %s\n", error.what());
        return 1;
    }
}
