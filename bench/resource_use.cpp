/*
 * Measures what the logger costs in memory, disk writes and time, and what the simulator alone
 * takes of that memory. The logger runs as a child that stops itself at chosen oscilloscope
 * starts, so its /proc figures are read while it stands still. Rates come from the difference
 * between two such readings, divided by the cycles between them. The simulator's share comes from
 * a separate helper process that reports its figures as JSON.
 */
#include "bench/resource_use.h"

#include "bench/logger_process.h"
#include "bench/logger_setup.h"
#include "bench/scratch.h"
#include "bench/timing.h"
#include "testsupport/process_figures.h"

#include <csignal>
#include <fstream>

namespace quellrec::bench {

namespace fs = std::filesystem;

namespace {

// One snapshot of running totals; the write counters mean something only as a difference between
// two snapshots.
struct Reading {
    long long peakKiB = 0;
    long long writeBytes = 0;
    long long cancelledWriteBytes = 0;
    std::optional<std::uint64_t> deviceBytes;
};

// Nothing is synced here: that would clean the working copy's pages, and its next rewrite
// would count again, which the logger alone never causes between two writebacks.
Reading read(const ChildProcess& logger, const fs::path& destination) {
    Reading reading{testsupport::processStatusKiB(logger.pid(), "VmHWM"),
                    testsupport::processIo(logger.pid(), "write_bytes"),
                    testsupport::processIo(logger.pid(), "cancelled_write_bytes"),
                    deviceBytesWritten(destination)};
    // Zero written bytes is a valid reading, a zero peak is not.
    check(reading.peakKiB > 0 && reading.writeBytes >= 0, "cannot read the logger's /proc figures");
    return reading;
}

} // namespace

ResourceFigures measureResources(const fs::path& directory, const fs::path& settingsFile,
                                 const fs::path& working, const fs::path& destination,
                                 std::uint64_t recordLength, int cycles) {
    // With two cycles the stops at starts 3 and cycles + 1 would coincide, and the division by
    // cycles - 2 below would be by zero.
    check(cycles >= 3, "the resource run needs three cycles");
    makeEmptyDirectory(destination);
    const fs::path scenario = directory / "scenario.json";
    // A stop at start n comes after n - 1 finished cycles. For 10 cycles the stops are at starts
    // 2, 3 and 11, after 1, 2 and 10 cycles.
    writeScenario(scenario,
                  benchScenario(recordLength, nlohmann::json::array(
                                                  {startSignal(2, SIGSTOP), startSignal(3, SIGSTOP),
                                                   startSignal(cycles + 1, SIGSTOP)})));
    ChildProcess logger(QUELLREC_BINARY,
                        {"--source", settingsFile.string(), "--destination", destination.string(),
                         "--tmpfile", working.string(), "--logfile",
                         (directory / "statuslog.txt").string()},
                        directory, {"LUMVEX_HW_SIM=" + scenario.string()});
    logger.waitStopped();
    const Reading afterFirst = read(logger, destination);
    logger.resume();
    // The second cycle still differs: the first flush wrote the working copy anew and synced
    // it, so the second one dirties its pages again. The writes are counted from the third.
    logger.waitStopped();
    const Reading first = read(logger, destination);
    // The clock starts after the reading and is read again before the next one, so the /proc
    // access is not timed.
    const auto start = BenchClock::now();
    logger.resume();
    logger.waitStopped();
    const double seconds = secondsSince(start);
    const Reading last = read(logger, destination);
    // Sent while the child is stopped, SIGINT stays pending and is there as soon as it continues.
    // Resuming first would let the logger run on before the request arrives.
    logger.signal(SIGINT);
    logger.resume();
    const int status = logger.waitExit();
    check(status == 0, "the logger's resource run failed with " + std::to_string(status));
    // The start that was interrupted, number cycles + 1, must not have stored a file.
    check(countFiles(destination) == static_cast<std::size_t>(cycles),
          "the resource run stored " + std::to_string(countFiles(destination)) + " files");

    ResourceFigures figures;
    figures.peakFirstKiB = afterFirst.peakKiB;
    figures.peakSteadyKiB = last.peakKiB;
    // Takes whichever file the directory lists first; the count check above ensures there is one.
    figures.fileBytes = fs::file_size(fs::directory_iterator(destination)->path());
    // Cycles 3 to the last: with 10 cycles, 80 MB written between the readings gives 10 MB per
    // file.
    const double files = cycles - 2;
    figures.cycleSeconds = seconds / files;
    figures.writeBytes = static_cast<double>(last.writeBytes - first.writeBytes) / files;
    figures.cancelledWriteBytes =
        static_cast<double>(last.cancelledWriteBytes - first.cancelledWriteBytes) / files;
    // Left empty unless both readings have the counter.
    if (first.deviceBytes && last.deviceBytes) {
        figures.deviceBytes = static_cast<double>(*last.deviceBytes - *first.deviceBytes) / files;
    }
    fs::remove_all(destination);
    return figures;
}

SimulatorMemory measureSimulatorMemory(const fs::path& directory, const fs::path& settingsFile,
                                       std::uint64_t recordLength, int cycles) {
    const fs::path output = directory / "replay.json";
    ChildProcess replay(QUELLREC_BENCH_REPLAY,
                        {settingsFile.string(), directory.string(), std::to_string(recordLength),
                         std::to_string(cycles)},
                        directory, {}, output);
    // The output is parsed only after the helper has ended, when the file is complete.
    const int status = replay.waitExit();
    check(status == 0, "the replay helper failed with " + std::to_string(status));
    const nlohmann::json figures = nlohmann::json::parse(std::ifstream(output));
    SimulatorMemory memory;
    memory.bufferBytes = figures.at("buffer_bytes").get<std::size_t>();
    const long long start = figures.at("start_kib").get<long long>();
    // Rounds down to whole KiB: 1,000,000 bytes count as 976.
    const long long buffers = static_cast<long long>(memory.bufferBytes / 1024);
    // A start of 5000 KiB, a first peak of 9000 and 976 of buffers leave 3024 for the simulator.
    memory.firstKiB = figures.at("first_kib").get<long long>() - start - buffers;
    memory.steadyKiB = figures.at("steady_kib").get<long long>() - start - buffers;
    return memory;
}

} // namespace quellrec::bench
