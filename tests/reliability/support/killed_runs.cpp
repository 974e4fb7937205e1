/*
 * Starts one logger after another in the same workspace, polls its status record until it
 * measures, sleeps for a drawn delay and sends SIGKILL. Between runs this code removes only the
 * status log, so the next start meets what the killed run left behind.
 */
#include "tests/reliability/support/killed_runs.h"

#include "tests/system/system_expectations.h"

#include <csignal>
#include <random>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace quellrec::reliability {

namespace {

bool measuring(const systest::Workspace& workspace) {
    try {
        return systest::record(workspace.status()).text == "Measuring";
    } catch (const std::exception&) {
        return false; // caught while the record was being rewritten
    }
}

} // namespace

int killDuringCycles(const systest::Workspace& workspace, const systest::RunOptions& options,
                     int kills, std::chrono::microseconds latest, unsigned seed) {
    std::mt19937 random(seed);
    // Both ends are included, so a kill may come right after the status is seen. `latest` must not
    // be negative, since the distribution needs its lower bound to be no greater than its upper.
    std::uniform_int_distribution<std::int64_t> delay(0, latest.count());
    int killedWhileMeasuring = 0;
    for (int i = 0; i < kills; ++i) {
        // The record of the run before would otherwise pass for this run's.
        fs::remove(workspace.file("statuslog.txt"));
        systest::LoggerProcess logger(workspace, options);
        if (!logger.waitUntil([&] { return measuring(workspace); }, std::chrono::seconds(10))) {
            throw std::runtime_error("run " + std::to_string(i) + " did not reach its cycles");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        logger.signal(SIGKILL);
        const systest::RunResult result = logger.wait();
        // A logger that ended by itself during the delay is not counted, so the result can be
        // below `kills`.
        if (!result.exited && result.signal == SIGKILL) {
            ++killedWhileMeasuring;
        }
    }
    return killedWhileMeasuring;
}

std::vector<std::string> hiddenNames(const fs::path& directory) {
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().filename().string().front() == '.') {
            hidden.push_back(entry.path().filename().string());
        }
    }
    return hidden;
}

} // namespace quellrec::reliability
