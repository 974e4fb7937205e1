#pragma once

// How a logger run ended, as a text: empty when it ended as expected, else what differed.
// Sweeps collect these for hundreds of runs and report them together.

#include "tests/system/support/logger_run.h"

#include <optional>
#include <string>

namespace quellrec::reliability {

struct ExpectedEnd {
    int exitStatus = 0;
    // The whole text of the Error record the run must leave; none: it must leave no Error.
    std::optional<std::string> errorText;
    // The simulator's count of handles still open at lumvex_hw_fini; none: not checked.
    std::optional<int> openHandles = 0;
};

std::string endFault(const systest::Workspace& workspace, const systest::RunResult& result,
                     const ExpectedEnd& expected);

} // namespace quellrec::reliability
