#pragma once

// Many logger runs at once: each in a workspace of its own, most of them asleep (a failed run
// pauses 5 s before it exits), so a sweep of a few hundred runs takes a minute, not a quarter
// of an hour.

#include "tests/system/support/logger_run.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quellrec::reliability {

using systest::Json;

struct RunCase {
    std::string label;
    Json scenario;                      // written as the workspace's scenario.json
    std::filesystem::path settings;     // copied to the workspace's standalone.lsf (if set)
    std::vector<std::string> arguments; // after the program name
    std::map<std::string, std::string> environment;
    bool journal = false; // standard error is the journal (RunOptions::journal)
    // Generous: a loaded machine starting two dozen sanitized loggers at once is slow.
    std::chrono::milliseconds timeout = std::chrono::seconds(90);
};

using Inspect =
    std::function<void(const RunCase&, const systest::Workspace&, const systest::RunResult&)>;

// Runs every case, at most `parallel` at a time, and hands each finished run to `inspect`
// on the calling thread while its workspace still exists.
void runAll(const std::vector<RunCase>& cases, const Inspect& inspect, std::size_t parallel = 24);

// Empty when the run ended by exit without a sanitizer report; else what went wrong.
std::string crashOf(const systest::RunResult& result);

} // namespace quellrec::reliability
