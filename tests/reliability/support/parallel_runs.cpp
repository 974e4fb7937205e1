/*
 * Keeps up to `parallel` loggers going from one thread: it fills free places from the case list,
 * then polls the running ones and reaps those that have ended or overrun their timeout. An overdue
 * process is looked up in /proc before it is waited for, because the wait ends it, and the finding
 * is appended to its standard error. The result goes to the callback before the list entry, and
 * the workspace with it, is destroyed.
 */
#include "tests/reliability/support/parallel_runs.h"

#include <fstream>
#include <list>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace quellrec::reliability {

namespace {

std::string readLink(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? "?" : target.string();
}

// For a run that does not end in time: where its process is (by its working directory),
// whether it got as far as the logger, and what it waits in.
std::string whereIs(const fs::path& directory) {
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const fs::path proc = it->path();
        // Processes are the entries of /proc whose names are all digits; the first one working in
        // the directory is reported.
        if (proc.filename().string().find_first_not_of("0123456789") != std::string::npos ||
            readLink(proc / "cwd") != directory.string()) {
            continue;
        }
        // wchan names the kernel function the process sleeps in.
        std::ifstream wchan(proc / "wchan");
        std::ifstream stat(proc / "stat");
        std::string waiting, line;
        std::getline(wchan, waiting);
        std::getline(stat, line);
        return "process " + proc.filename().string() + " " + readLink(proc / "exe") + " waits in " +
               waiting + ", stat " + line.substr(0, 120);
    }
    return "no process in " + directory.string();
}

// Members are destroyed in reverse order, so the process object goes before the workspace it runs
// in. `runCase` points into the caller's vector.
struct Running {
    const RunCase* runCase;
    std::unique_ptr<systest::Workspace> workspace;
    std::unique_ptr<systest::LoggerProcess> process;
    std::chrono::steady_clock::time_point started;
};

} // namespace

// `parallel` must be at least 1: with 0 no case would start and the loop would not end.
void runAll(const std::vector<RunCase>& cases, const Inspect& inspect, std::size_t parallel) {
    std::list<Running> running;
    auto next = cases.begin();
    while (next != cases.end() || !running.empty()) {
        while (next != cases.end() && running.size() < parallel) {
            Running run{&*next, std::make_unique<systest::Workspace>(), nullptr,
                        std::chrono::steady_clock::now()};
            run.workspace->writeScenario(next->scenario);
            if (!next->settings.empty()) {
                fs::copy_file(next->settings, run.workspace->file("standalone.lsf"));
            }
            systest::RunOptions options;
            options.arguments = next->arguments;
            options.timeout = next->timeout;
            options.environment = next->environment;
            options.journal = next->journal;
            run.process = std::make_unique<systest::LoggerProcess>(*run.workspace, options);
            running.push_back(std::move(run));
            ++next;
        }
        bool reaped = false;
        for (auto it = running.begin(); it != running.end();) {
            const bool overdue =
                std::chrono::steady_clock::now() - it->started > it->runCase->timeout;
            if (it->process->running() && !overdue) {
                ++it;
                continue;
            }
            // wait() returns at once for an ended run and kills an overdue one.
            const std::string where = overdue ? whereIs(it->workspace->path()) : "";
            systest::RunResult result = it->process->wait();
            if (!where.empty()) {
                result.err += "\n(overdue: " + where + ")";
            }
            inspect(*it->runCase, *it->workspace, result);
            it = running.erase(it);
            reaped = true;
        }
        // After a reap the loop goes round at once to refill the free places.
        if (!reaped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

std::string crashOf(const systest::RunResult& result) {
    if (result.timedOut) {
        // The tail is kept because the note on an overdue run stands at the end: of 1000
        // characters, those from 600 on.
        return "timed out " +
               result.err.substr(result.err.size() > 400 ? result.err.size() - 400 : 0);
    }
    if (!result.exited) {
        return "ended by signal " + std::to_string(result.signal);
    }
    // A program can exit normally after a sanitizer report, so standard error is searched too.
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        if (result.err.find(report) != std::string::npos) {
            return "sanitizer report: " + result.err.substr(0, 2000);
        }
    }
    return "";
}

} // namespace quellrec::reliability
