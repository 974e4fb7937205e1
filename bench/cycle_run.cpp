#include "bench/cycle_run.h"

#include "app/driver.h"
#include "bench/scratch.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>

namespace quellrec::bench {

using namespace quellrec::app;

namespace fs = std::filesystem;

namespace {

// Written by the signal handlers, which can reach nothing else: the start times of the
// cycles of the run under way.
std::vector<std::int64_t>* startTimes = nullptr;
std::atomic<std::size_t> startCount{0};

void noteStart() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::size_t index = startCount.fetch_add(1);
    if (startTimes && index < startTimes->size()) {
        (*startTimes)[index] = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    }
}

void onCycleStart(int) {
    noteStart();
}

void onLastStart(int signal) {
    noteStart();
    onStopSignal(signal);
}

// The handlers of one run, put back as they were at its end.
class StartTimer {
public:
    explicit StartTimer(int cycles) : times_(static_cast<std::size_t>(cycles) + 1, 0) {
        startTimes = &times_;
        startCount = 0;
        previousCycle_ = std::signal(SIGUSR1, onCycleStart);
        previousStop_ = std::signal(SIGINT, onLastStart);
    }
    StartTimer(const StartTimer&) = delete;
    StartTimer& operator=(const StartTimer&) = delete;
    ~StartTimer() {
        std::signal(SIGUSR1, previousCycle_);
        std::signal(SIGINT, previousStop_);
        startTimes = nullptr;
    }

    std::vector<double> cycles() const {
        check(startCount == times_.size(), "expected " + std::to_string(times_.size()) +
                                               " oscilloscope starts, saw " +
                                               std::to_string(startCount));
        std::vector<double> seconds;
        for (std::size_t index = 1; index < times_.size(); ++index) {
            seconds.push_back(static_cast<double>(times_[index] - times_[index - 1]) * 1e-9);
        }
        return seconds;
    }

private:
    std::vector<std::int64_t> times_;
    void (*previousCycle_)(int) = nullptr;
    void (*previousStop_)(int) = nullptr;
};

} // namespace

double timingSignalSeconds() {
    constexpr int signals = 20000;
    const StartTimer timer(signals - 1);
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < signals; ++index) {
        std::raise(SIGUSR1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           signals;
}

CycleRun runLoggerCycles(const RunFiles& files, const fs::path& scenarioFile,
                         std::uint64_t recordLength, int cycles, const fs::path& trace) {
    // The stop comes at the start after the last cycle; every earlier start only notes
    // the time. The first matching fault applies, so the stop comes first.
    writeScenario(scenarioFile, benchScenario(recordLength, nlohmann::json::array(
                                                                {startSignal(cycles + 1, SIGINT),
                                                                 startSignal(0, SIGUSR1)})));
    ::setenv("LUMVEX_HW_SIM", scenarioFile.c_str(), 1);
    if (trace.empty()) {
        ::unsetenv("LUMVEX_HW_TRACE");
    } else {
        ::setenv("LUMVEX_HW_TRACE", trace.c_str(), 1);
    }
    stopRequested = false;
    CycleRun run;
    {
        const StartTimer timer(cycles);
        {
            InProcessLogger logger(files);
            logger.runCycles();
        }
        run.cycles = timer.cycles();
    }
    stopRequested = false;
    ::unsetenv("LUMVEX_HW_TRACE");
    check(countFiles(files.destination) == static_cast<std::size_t>(cycles),
          "the logger stored " + std::to_string(countFiles(files.destination)) + " files, not " +
              std::to_string(cycles));
    run.firstFile = fs::directory_iterator(files.destination)->path();
    run.fileBytes = fs::file_size(run.firstFile);
    return run;
}

} // namespace quellrec::bench
