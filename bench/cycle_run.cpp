/*
 * Runs the logger inside the benchmark's process against a scenario it writes, collects times and
 * allocations per cycle from the timer and checks how many files the run left. The scenario and
 * trace paths go through environment variables and the stop flag is global, so runs share state
 * and must follow one another. A short run of two cycles in a directory of its own supplies the
 * bytes of one stored file.
 */
#include "bench/cycle_run.h"

#include "app/driver.h"
#include "bench/full_ring.h"
#include "bench/scratch.h"
#include "bench/start_timer.h"
#include "testsupport/files.h"

#include <cstdlib>

namespace quellrec::bench {

using namespace quellrec::app;

namespace fs = std::filesystem;

CycleRun runLoggerCycles(const RunFiles& files, const fs::path& scenarioFile,
                         std::uint64_t recordLength, int cycles, const fs::path& trace) {
    writeScenario(scenarioFile, benchScenario(recordLength, nlohmann::json::array()));
    ::setenv("LUMVEX_HW_SIM", scenarioFile.c_str(), 1);
    if (trace.empty()) {
        ::unsetenv("LUMVEX_HW_TRACE");
    } else {
        ::setenv("LUMVEX_HW_TRACE", trace.c_str(), 1);
    }
    // A stop left over from earlier must not carry into this run; it is cleared again afterwards
    // for the next.
    stopRequested = false;
    const std::size_t entriesBefore = countFiles(files.destination);
    CycleRun run;
    {
        // The start after the last cycle stops the run.
        const StartTimer timer(cycles);
        {
            // The inner scope destroys the logger before the timer's results are read, while the
            // timer outlives it.
            InProcessLogger logger(files);
            logger.runCycles();
        }
        run.cycles = timer.cycles();
        run.allocations = timer.allocations();
    }
    stopRequested = false;
    ::unsetenv("LUMVEX_HW_TRACE");
    const std::size_t entries = countFiles(files.destination);
    check(entries == entriesAfterStores(entriesBefore, cycles),
          "the logger left " + std::to_string(entries) + " files, not " +
              std::to_string(entriesAfterStores(entriesBefore, cycles)));
    // Files from before the run could not be told from new ones, so otherwise both fields keep
    // their defaults.
    if (entriesBefore == 0) {
        run.firstFile = fs::directory_iterator(files.destination)->path();
        run.fileBytes = fs::file_size(run.firstFile);
    }
    return run;
}

std::vector<char> storedFileBytes(const fs::path& root, const fs::path& settings,
                                  std::uint64_t recordLength) {
    const fs::path directory = root / ("sample-" + std::to_string(recordLength));
    makeEmptyDirectory(directory / "data");
    const RunFiles files{settings, directory / "tmp.lsf", directory / "data",
                         directory / "statuslog.txt"};
    const CycleRun run = runLoggerCycles(files, directory / "scenario.json", recordLength, 2);
    // Read before remove_all, since the file lies inside that directory.
    const std::string stored = testsupport::readFile(run.firstFile);
    fs::remove_all(directory);
    return {stored.begin(), stored.end()};
}

} // namespace quellrec::bench
