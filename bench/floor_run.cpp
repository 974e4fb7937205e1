/*
 * Runs the floor program as a child process and turns the times it prints into seconds per round.
 * One function builds the command line, which can also be run under another program; the other
 * runs it and parses the scratch file its output went to. The destination's files are counted
 * before and after, so a run that stored or deleted a wrong number fails instead of giving
 * figures.
 */
#include "bench/floor_run.h"

#include "bench/full_ring.h"
#include "bench/logger_process.h"
#include "bench/scratch.h"

#include <fstream>

namespace quellrec::bench {

namespace fs = std::filesystem;

std::vector<std::string> storeFloorCommand(FloorChecks checks, const fs::path& workingFile,
                                           const fs::path& storedFile, const fs::path& destination,
                                           int rounds, const std::string& namePrefix) {
    std::vector<std::string> command{QUELLREC_STORE_FLOOR};
    if (checks == FloorChecks::logger) {
        command.emplace_back("--checks");
    }
    for (std::string argument : {workingFile.string(), storedFile.string(), destination.string(),
                                 std::to_string(rounds), namePrefix}) {
        command.push_back(std::move(argument));
    }
    return command;
}

std::vector<double> runStoreFloor(FloorChecks checks, const fs::path& workingFile,
                                  const fs::path& storedFile, const fs::path& destination,
                                  int rounds, const std::string& namePrefix,
                                  const fs::path& scratch) {
    const std::size_t entriesBefore = countFiles(destination);
    const std::vector<std::string> command =
        storeFloorCommand(checks, workingFile, storedFile, destination, rounds, namePrefix);
    ChildProcess floor(command.front(), {command.begin() + 1, command.end()},
                       destination.parent_path(), {}, scratch);
    // The exit is awaited before the scratch file is opened, so the output is complete when it is
    // read.
    check(floor.waitExit() == 0, "the floor program failed");
    std::ifstream in(scratch);
    std::vector<double> times;
    long long nanoseconds = 0;
    // Stops at the end or at the first token that is not a number; the count check below catches
    // output cut short either way.
    while (in >> nanoseconds) {
        times.push_back(static_cast<double>(nanoseconds) * 1e-9);
    }
    check(times.size() == static_cast<std::size_t>(rounds),
          "the floor program timed " + std::to_string(times.size()) + " rounds, not " +
              std::to_string(rounds));
    check(countFiles(destination) == entriesAfterStores(entriesBefore, rounds),
          "the floor program left a wrong number of files");
    return times;
}

} // namespace quellrec::bench
