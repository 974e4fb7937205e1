/*
 * Checks that the hardware replay makes the same calls as the logger's real cycle, so that the
 * replay's time can stand for the hardware part of a cycle. Both are run with the same settings,
 * record length and rounds, each writing a trace into its own directory. The second cycle is then
 * cut out of each trace and compared line by line.
 */
#include "bench/trace_check.h"

#include "bench/cycle_run.h"
#include "bench/hardware_replay.h"
#include "bench/scratch.h"

#include <fstream>
#include <string>
#include <vector>

namespace quellrec::bench {

namespace fs = std::filesystem;

namespace {

// The trace lines from the second oscilloscope start up to the third.
std::vector<std::string> secondCycle(const fs::path& trace) {
    std::ifstream in(trace);
    std::vector<std::string> lines;
    std::string line;
    int starts = 0;
    while (std::getline(in, line)) {
        if (line.find("\"fn\":\"lumvex_hw_oscilloscope_start\"") != std::string::npos) {
            ++starts;
        }
        // The second start line itself is kept; the third raises the count to 3 and ends the
        // collecting.
        if (starts == 2) {
            lines.push_back(line);
        }
    }
    // A trace that could not be opened also ends here, as it yields no lines.
    check(!lines.empty(), "no second cycle in " + trace.string());
    return lines;
}

RunFiles filesIn(const fs::path& directory, const fs::path& settingsFile) {
    makeEmptyDirectory(directory / "data");
    return RunFiles{settingsFile, directory / "tmp.lsf", directory / "data",
                    directory / "statuslog.txt"};
}

} // namespace

void checkReplayMatchesCycle(const fs::path& directory, const fs::path& settingsFile) {
    const fs::path loggerDirectory = directory / "trace-logger";
    const fs::path replayDirectory = directory / "trace-replay";
    // Three rounds are asked for so that a third start closes the second cycle.
    runLoggerCycles(filesIn(loggerDirectory, settingsFile), loggerDirectory / "scenario.json", 1000,
                    3, loggerDirectory / "trace.jsonl");
    replayHardwareCalls(filesIn(replayDirectory, settingsFile), replayDirectory / "scenario.json",
                        1000, 3, replayDirectory / "trace.jsonl");
    const std::vector<std::string> logger = secondCycle(loggerDirectory / "trace.jsonl");
    const std::vector<std::string> replay = secondCycle(replayDirectory / "trace.jsonl");
    // The common part is compared before the lengths, so a missing call is reported at the first
    // place where the traces part, with both lines.
    for (std::size_t index = 0; index < std::min(logger.size(), replay.size()); ++index) {
        check(logger[index] == replay[index], "the replayed hardware calls differ from the "
                                              "logger's cycle at call " +
                                                  std::to_string(index + 1) + ": " + logger[index] +
                                                  " against " + replay[index]);
    }
    check(logger.size() == replay.size(),
          "the logger's cycle makes " + std::to_string(logger.size()) +
              " hardware calls, the replay " + std::to_string(replay.size()));
    fs::remove_all(loggerDirectory);
    fs::remove_all(replayDirectory);
}

} // namespace quellrec::bench
