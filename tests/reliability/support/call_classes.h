#pragma once

// What the logger does with each hardware-library call when the call reports a failure.

#include <string>

namespace quellrec::reliability {

enum class CallClass {
    // Followed by the status check: a negative status ends the run.
    checked,
    // Followed by the status check and the clipping check: status 1 ends the run too.
    clipChecked,
    // No status check (closing, finishing, object I/O, the queries that build the instrument
    // objects): a failure status alone does not end the run.
    ignored,
    // Library start: not checked, but a library that did not start fails every later call,
    // and the first object I/O call reports that through its result.
    libraryStart,
    // The oscilloscope stop at a stop request: a failure is recorded, the run still ends
    // normally.
    stop,
};

CallClass classOf(const std::string& function);
const char* nameOf(CallClass callClass);

} // namespace quellrec::reliability
