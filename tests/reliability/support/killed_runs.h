#pragma once

// Logger runs killed with SIGKILL at random moments of their measurement cycles, all into
// one workspace, and what such kills leave in a destination.

#include "tests/system/support/logger_run.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quellrec::reliability {

// Starts the logger `kills` times, each killed at a random moment from 0 to `latest` after
// its status shows "Measuring" (the same moments for the same `seed`). Returns how many
// were still running when killed; throws when a run does not reach its cycles in 10 s.
int killDuringCycles(const systest::Workspace& workspace, const systest::RunOptions& options,
                     int kills, std::chrono::microseconds latest, unsigned seed);

// The hidden names (a leading ".") in `directory`: copies a kill cut off before their rename.
std::vector<std::string> hiddenNames(const std::filesystem::path& directory);

} // namespace quellrec::reliability
