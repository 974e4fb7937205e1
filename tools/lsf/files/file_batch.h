#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "tools/lsf/tool_error.h"

namespace quellrec::tools::lsf {

// The run of one command over many files: a file whose input is at fault is
// reported as one line on standard error and skipped, the others go on, and
// a progress line "N of M files" is kept on a terminal's standard error for
// long runs.
class FileBatch {
public:
    // A progress line is shown above this many files.
    static constexpr std::size_t progressAbove = 200;

    // `terminal`: whether `err` shows on a terminal, where a line can be
    // overwritten.
    FileBatch(std::ostream& err, bool terminal, std::size_t files);
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;

    // The result of `read()`, or none after it threw ToolError, which is
    // reported ("lsf: MESSAGE; skipped"). Faults of the output are the
    // caller's to let through: they end the whole run.
    template <class Read>
    auto read(Read read) -> std::optional<decltype(read())> {
        try {
            return read();
        } catch (const ToolError& e) {
            skip(e.what());
            return std::nullopt;
        }
    }
    // One more file done (exported or skipped).
    void advance();
    // Ends the progress line, so that what follows on the terminal starts a line of its own.
    void endProgress();
    // Ends the run: ToolError "N of M files skipped" when any was.
    void finish();

    std::size_t skipped() const { return skipped_; }

private:
    void skip(const std::string& message);
    void showProgress();

    std::ostream& err_;
    bool progress_;
    std::size_t files_;
    std::size_t done_ = 0;
    std::size_t skipped_ = 0;
    // The per-mille last shown, so that a long run writes the line a thousand times at most.
    std::optional<std::size_t> shown_;
};

} // namespace quellrec::tools::lsf
