#include "bench/syscall_count.h"

#include "bench/logger_process.h"
#include "bench/scratch.h"
#include "bench/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quellrec::bench {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> findStrace() {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        const std::string candidate = directory + "/strace";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The calls column of strace's summary, by system call.
std::map<std::string, long long> readSummary(const fs::path& file) {
    std::ifstream in(file);
    std::map<std::string, long long> calls;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        // % time, seconds, usecs/call, calls, [errors,] syscall
        if (words.size() < 5 || words.back() == "total" || words.front() == "%" ||
            words.front().find_first_not_of("0123456789.") != std::string::npos) {
            continue;
        }
        calls[words.back()] += std::stoll(words[3]);
    }
    return calls;
}

std::optional<std::map<std::string, long long>>
tracedRun(const std::string& strace, const CountedCommand& run, const fs::path& summary) {
    std::vector<std::string> arguments{"-f", "-c", "-o", summary.string(), "--"};
    arguments.insert(arguments.end(), run.command.begin(), run.command.end());
    // A sanitized build's programs would end in LeakSanitizer's refusal to run under ptrace.
    std::vector<std::string> environment = run.environment;
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    ChildProcess child(strace, arguments, summary.parent_path(), environment);
    if (child.waitExit() != 0) {
        return std::nullopt;
    }
    std::map<std::string, long long> calls = readSummary(summary);
    if (calls.empty()) {
        return std::nullopt;
    }
    return calls;
}

} // namespace

std::optional<SyscallCounts> countSyscalls(const std::function<CountedCommand(int cycles)>& prepare,
                                           int shortRun, int longRun, const fs::path& scratch) {
    check(longRun > shortRun, "the long run must be longer");
    const std::optional<std::string> strace = findStrace();
    if (!strace) {
        return std::nullopt;
    }
    fs::create_directories(scratch);
    // A start-up can make a few calls more or fewer from one run to the next (reading
    // /proc, the status file), so each name's figure is the median of a few pairs.
    constexpr int pairs = 3;
    std::map<std::string, std::vector<double>> perPair;
    for (int pair = 0; pair < pairs; ++pair) {
        const auto shortCalls = tracedRun(*strace, prepare(shortRun), scratch / "short.strace");
        const auto longCalls = tracedRun(*strace, prepare(longRun), scratch / "long.strace");
        if (!shortCalls || !longCalls) {
            return std::nullopt;
        }
        for (const auto& [name, calls] : *longCalls) {
            const auto found = shortCalls->find(name);
            const long long difference = calls - (found == shortCalls->end() ? 0 : found->second);
            perPair[name].push_back(static_cast<double>(difference) / (longRun - shortRun));
        }
    }
    SyscallCounts counts;
    for (auto& [name, figures] : perPair) {
        figures.resize(pairs, 0.0); // a name missing from a long run made no calls there
        const double perCycle = median(figures);
        // A call made a few times a run, not per cycle, is left out.
        if (std::fabs(perCycle) >= 0.05) {
            counts.byName[name] = perCycle;
            counts.perCycle += perCycle;
        }
    }
    return counts;
}

std::string describeCounts(const SyscallCounts& counts) {
    std::vector<std::pair<std::string, double>> calls(counts.byName.begin(), counts.byName.end());
    std::stable_sort(calls.begin(), calls.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    char text[64];
    std::snprintf(text, sizeof text, "%.1f:", counts.perCycle);
    std::string description = text;
    for (std::size_t index = 0; index < calls.size(); ++index) {
        std::snprintf(text, sizeof text, "%s %s %.3g", index == 0 ? "" : ",",
                      calls[index].first.c_str(), calls[index].second);
        description += text;
    }
    return description;
}

} // namespace quellrec::bench
