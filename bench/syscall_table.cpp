/*
 * Counts system calls per cycle for six kinds of work, against a full ring and in a fresh
 * directory, giving one row per pair. The bytes of one stored file are obtained first; they fill
 * the ring and are also written out as the source for the floor and the limits. For each row a
 * callback turns a number of cycles into a command line, and countSyscalls calls it before each
 * traced run. Everything is kept under root, which is emptied first and removed at the end, so
 * root must hold nothing worth keeping.
 */
#include "bench/syscall_table.h"

#include "bench/cycle_run.h"
#include "bench/floor_run.h"
#include "bench/full_ring.h"
#include "bench/io_limits.h"
#include "bench/logger_setup.h"
#include "bench/scratch.h"
#include "testsupport/files.h"

#include <csignal>

namespace quellrec::bench {

namespace fs = std::filesystem;

namespace {

// The benchmark itself runs the limits for a count (see lifecycleCommand in main).
std::string thisProgram() {
    return fs::read_symlink("/proc/self/exe").string();
}

} // namespace

std::vector<SyscallRow> countCycleSyscalls(const fs::path& root, const fs::path& settings,
                                           std::uint64_t recordLength, int shortRun, int longRun) {
    makeEmptyDirectory(root);
    const std::vector<char> bytes = storedFileBytes(root, settings, recordLength);
    const fs::path storedFile = root / "stored.lsf";
    testsupport::writeFile(storedFile, std::string(bytes.begin(), bytes.end()));
    const fs::path ring = root / "ring";
    // One ring serves all the full-ring rows, with a budget of 1 GiB (1073741824 bytes). The cast
    // comes before the shift, so it is done in the wide type.
    fillFullRing(ring, bytes, std::uintmax_t{1} << 30);
    std::vector<SyscallRow> rows;
    for (const Destination destination : {Destination::fullRing, Destination::fresh}) {
        for (const Work work :
             {Work::logger, Work::floor, Work::checkedFloor, Work::a, Work::b, Work::naive}) {
            // Captured by reference, so each call moves on to a new directory: the three pairs of
            // one row use run-0 to run-5. The next row starts again at run-0.
            int run = 0;
            const auto prepare = [&](int cycles) {
                const fs::path directory = root / ("run-" + std::to_string(run++));
                makeEmptyDirectory(directory / "data");
                const fs::path data =
                    destination == Destination::fullRing ? ring : directory / "data";
                const fs::path working = directory / "tmp.lsf";
                const std::string prefix = storedNamePrefix(nextRunNumber());
                if (work == Work::logger) {
                    const fs::path scenario = directory / "scenario.json";
                    // The logger's command line has no cycle count, so the scenario ends the run:
                    // for 10 cycles, SIGINT is set at start 11.
                    writeScenario(scenario, benchScenario(recordLength,
                                                          nlohmann::json::array(
                                                              {startSignal(cycles + 1, SIGINT)})));
                    return CountedCommand{{QUELLREC_BINARY, "--source", settings.string(),
                                           "--destination", data.string(), "--tmpfile",
                                           working.string(), "--logfile",
                                           (directory / "statuslog.txt").string()},
                                          {"LUMVEX_HW_SIM=" + scenario.string()}};
                }
                if (work == Work::floor || work == Work::checkedFloor) {
                    return CountedCommand{
                        storeFloorCommand(work == Work::floor ? FloorChecks::none
                                                              : FloorChecks::logger,
                                          working, storedFile, data, cycles, prefix),
                        {}};
                }
                // Only a, b and naive get here, and each has a lifecycle in workRows. A new kind
                // without one needs its own branch above, or the dereference is undefined.
                return CountedCommand{
                    {thisProgram(), "--lifecycle", lifecycleWord(*lifecycleOf(work)), data.string(),
                     working.string(), storedFile.string(), std::to_string(cycles), prefix},
                    {}};
            };
            // The row is added even when counts is empty, so the table keeps its shape where
            // strace cannot run.
            rows.push_back(
                {{work, destination}, countSyscalls(prepare, shortRun, longRun, root / "strace")});
        }
    }
    fs::remove_all(root);
    return rows;
}

} // namespace quellrec::bench
