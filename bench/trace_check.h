#pragma once

#include "bench/logger_setup.h"

#include <filesystem>

namespace quellrec::bench {

// Checks that the replayed hardware calls are those of one logger cycle: both are traced
// by the simulator, and the lines of the second cycle (start to next start) must be equal.
// Throws with the first difference.
void checkReplayMatchesCycle(const std::filesystem::path& directory,
                             const std::filesystem::path& settingsFile);

} // namespace quellrec::bench
