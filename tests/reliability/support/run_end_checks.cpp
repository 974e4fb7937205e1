/*
 * Judges a finished logger run and returns the first difference as text, so a later fault stays
 * hidden behind an earlier one. The checks go from the process (crash, exit status, duration) to
 * the status record, then to the calls of the library's closing function.
 */
#include "tests/reliability/support/run_end_checks.h"

#include "tests/reliability/support/parallel_runs.h"
#include "tests/system/system_expectations.h"

namespace quellrec::reliability {

std::string endFault(const systest::Workspace& workspace, const systest::RunResult& result,
                     const ExpectedEnd& expected) {
    if (std::string crash = crashOf(result); !crash.empty()) {
        return crash;
    }
    if (result.exitStatus != expected.exitStatus) {
        return "exit status " + std::to_string(result.exitStatus) + ", stderr: " + result.err;
    }
    // The failure pause is part of the promise: the red light stays visible for 5 s.
    if (expected.exitStatus == 1 && result.elapsed < std::chrono::milliseconds(5000)) {
        return "exit after " + std::to_string(result.elapsed.count()) + " ms";
    }
    const systest::Record record = systest::record(workspace.status());
    if (expected.errorText) {
        if (record.level != "ERROR" || record.id != "1050071" ||
            record.text != *expected.errorText) {
            return "record " + workspace.status().dump() + ", expected Error \"" +
                   *expected.errorText + "\"";
        }
    } else if (record.level == "ERROR" || record.text.empty()) {
        // A run with no expected error must still leave a record with some text, so an empty one
        // is a fault too.
        return "record " + workspace.status().dump();
    }
    const auto fini = workspace.calls("lumvex_hw_fini");
    if (fini.size() != 1) {
        return "lumvex_hw_fini called " + std::to_string(fini.size()) + " times";
    }
    // Any count but one has returned above, so fini[0] exists. A missing open_handles field reads
    // as -1 and fails an expected 0.
    if (expected.openHandles && fini[0].value("open_handles", -1) != *expected.openHandles) {
        return "open handles at the end: " + fini[0].dump();
    }
    return "";
}

} // namespace quellrec::reliability
