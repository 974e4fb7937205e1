/*
 * Measures the start-up of the logger binary from outside, by running it as a child process that a
 * simulator scenario halts with SIGSTOP at three points while this process reads the clock. Each
 * run first resets the full and the empty destination, then times two small helper processes, then
 * the logger against both destinations, and last the listing in this process. The per-run seconds
 * gather in parallel vectors and are reduced to medians only at the end. The resets must come
 * first, because each logger run is expected to leave a file behind.
 */
#include "bench/startup.h"

#include "app/output_store.h"
#include "bench/logger_process.h"
#include "bench/logger_setup.h"
#include "bench/scratch.h"
#include "bench/timing.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <vector>

namespace quellrec::bench {

using namespace quellrec::app;

namespace fs = std::filesystem;

namespace {

constexpr int listedFiles = 10000;
const std::string oldNamePrefix = "2024-01-01T00-00-00-";

// The destination as a long run leaves it: 10000 stored names, oldest first. Files the
// logger stored in an earlier run are taken away, so each run lists the same 10000.
void fillDestination(const fs::path& data) {
    fs::create_directories(data);
    for (const auto& entry : fs::directory_iterator(data)) {
        // With start position 0, rfind can match only at the beginning, so this is a prefix test:
        // whatever lacks the prefix is removed.
        if (entry.path().filename().string().rfind(oldNamePrefix, 0) != 0) {
            fs::remove(entry.path());
        }
    }
    for (int index = 0; index < listedFiles; ++index) {
        char name[64];
        // The zero-padding makes name order equal index order: index 42 gives
        // 2024-01-01T00-00-00-000000042+0000_10001.lsf, 44 characters, which fits the buffer.
        std::snprintf(name, sizeof name, "%s%09d+0000_10001.lsf", oldNamePrefix.c_str(), index);
        const fs::path path = data / name;
        if (!fs::exists(path)) {
            std::ofstream(path) << "x";
        }
    }
    check(countFiles(data) == listedFiles, "the destination does not hold 10000 files");
}

double timeProcess(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& directory) {
    const auto start = BenchClock::now();
    ChildProcess child(program, arguments, directory, {});
    const int status = child.waitExit();
    const double seconds = secondsSince(start);
    // Checked after the clock was read, so the check adds nothing to the time; a failed process
    // throws instead of giving a figure.
    check(status == 0, program + " failed with " + std::to_string(status));
    return seconds;
}

struct LoggerStart {
    double toLibrary = 0;    // start to the hardware library's start
    double toFirstStart = 0; // start to the first oscilloscope start
    double firstCycle = 0;   // the first oscilloscope start to the second
};

// The logger binary, stopped by the simulator at the points of `scenario`.
LoggerStart timeLoggerStart(const fs::path& directory, const fs::path& settingsFile,
                            const fs::path& scenario, const fs::path& data) {
    const std::vector<std::string> arguments{
        "--source",      settingsFile.string(),
        "--destination", data.string(),
        "--tmpfile",     (directory / "tmp.lsf").string(),
        "--logfile",     (directory / "statuslog.txt").string()};
    // Read before the child is made, so creating the process and loading the program count in each
    // figure.
    const auto start = BenchClock::now();
    ChildProcess logger(QUELLREC_BINARY, arguments, directory,
                        {"LUMVEX_HW_SIM=" + scenario.string()});
    // The three waits match the scenario's three signals in order; each needs its own resume, or
    // the next wait would have nothing to see.
    logger.waitStopped();
    const double libraryStart = secondsSince(start);
    logger.resume();
    logger.waitStopped();
    const double firstStart = secondsSince(start);
    logger.resume();
    logger.waitStopped();
    const double secondStart = secondsSince(start);
    // Pending until it goes on: the second cycle then ends at its wait for data.
    logger.signal(SIGINT);
    logger.resume();
    const int status = logger.waitExit();
    check(status == 0, "the logger's start-up run failed with " + std::to_string(status));
    // The first two values both count from the process start, and the later one includes the first
    // halt and resume. With starts seen at 0.050 s and 0.062 s, the cycle is 0.012 s.
    return LoggerStart{libraryStart, firstStart, secondStart - firstStart};
}

} // namespace

StartUpFigures measureStartUp(const fs::path& directory, const fs::path& settingsFile, int runs) {
    const fs::path data = directory / "data";
    const fs::path emptyData = directory / "data-empty";
    const fs::path scenario = directory / "scenario.json";
    // The logger stops itself when it starts the hardware library and at its first and
    // second oscilloscope start.
    const nlohmann::json atLibraryStart{{"function", "lumvex_hw_init"}, {"signal", SIGSTOP}};
    writeScenario(scenario, benchScenario(1000, nlohmann::json::array({atLibraryStart,
                                                                       startSignal(1, SIGSTOP),
                                                                       startSignal(2, SIGSTOP)})));
    std::vector<double> bare, load, toLibrary, toLibraryEmpty, leds, listing, inProcessListing,
        toFirst, first;
    for (int run = 0; run < runs; ++run) {
        fillDestination(data);
        makeEmptyDirectory(emptyData);
        bare.push_back(timeProcess("/bin/true", {}, directory));
        load.push_back(timeProcess(QUELLREC_BENCH_REPLAY, {"--load-only"}, directory));
        // Subtracts the load time of this same run, so that entry must be pushed first.
        leds.push_back(timeProcess(QUELLREC_BENCH_REPLAY, {"--enumerate-leds"}, directory) -
                       load.back());

        const LoggerStart full = timeLoggerStart(directory, settingsFile, scenario, data);
        // 10001 entries show that the first cycle stored its file and the interrupted second added
        // none.
        check(countFiles(data) == listedFiles + 1, "the start-up run did not store one file");
        const LoggerStart empty = timeLoggerStart(directory, settingsFile, scenario, emptyData);
        toLibrary.push_back(full.toLibrary);
        toLibraryEmpty.push_back(empty.toLibrary);
        // Paired within the run, so its median can differ from the difference of the two medians:
        // full 30, 50, 40 ms and empty 25, 20, 10 ms give differences 5, 30, 30 with median 30,
        // while the medians differ by 20.
        listing.push_back(full.toLibrary - empty.toLibrary);
        toFirst.push_back(full.toFirstStart);
        first.push_back(full.firstCycle);

        const auto listStart = BenchClock::now();
        // Constructing the store is the part timed; the size check below confirms that it picked
        // up all 10001 names, the file just stored included.
        const OutputStore store(data);
        inProcessListing.push_back(secondsSince(listStart));
        check(store.names().size() == listedFiles + 1, "the listing lost names");
    }
    StartUpFigures figures;
    figures.bareProcess = median(bare);
    figures.libraryLoad = median(load);
    figures.toLibraryStart = median(toLibrary);
    figures.toLibraryStartEmpty = median(toLibraryEmpty);
    figures.ledEnumeration = median(leds);
    figures.listing = median(listing);
    figures.inProcessListing = median(inProcessListing);
    figures.toFirstStart = median(toFirst);
    figures.firstCycle = median(first);
    return figures;
}

} // namespace quellrec::bench
