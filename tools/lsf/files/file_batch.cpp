/*
 * Counts the files done and skipped in a run, keeps the progress line and turns skips into one
 * error at the end. A file that read() skips still needs its advance(), as the two counts are
 * separate. finish() comes last.
 */
#include "tools/lsf/files/file_batch.h"

#include <fmt/format.h>

namespace quellrec::tools::lsf {

namespace {

// Back to the start of the line and the line cleared, for a message or the next figure.
constexpr const char* clearLine = "\r\x1b[K";

} // namespace

FileBatch::FileBatch(std::ostream& err, bool terminal, std::size_t files)
    : err_(err), progress_(terminal && files > progressAbove), files_(files) {
    showProgress();
}

void FileBatch::skip(const std::string& message) {
    ++skipped_;
    if (progress_) {
        err_ << clearLine;
    }
    // Messages stay on one line.
    std::string line = message;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    err_ << "lsf: " << line << "; skipped\n";
    // The line was cleared, so the figure must be drawn again even if it has not changed.
    shown_.reset();
    showProgress();
}

void FileBatch::advance() {
    ++done_;
    showProgress();
}

void FileBatch::showProgress() {
    if (!progress_) {
        return;
    }
    // files_ is above progressAbove here, so never 0. For 123 of 4000 files this gives 30, shown
    // as 3%.
    const std::size_t perMille = done_ * 1000 / files_;
    if (shown_ == perMille && done_ != files_) {
        return;
    }
    shown_ = perMille;
    err_ << fmt::format("\r{} of {} files ({}%)", done_, files_, perMille / 10) << std::flush;
}

void FileBatch::endProgress() {
    if (progress_) {
        err_ << '\n' << std::flush;
        progress_ = false;
    }
}

void FileBatch::finish() {
    // Done before throwing, so the error message starts on its own line.
    endProgress();
    if (skipped_ > 0) {
        throw ToolError(fmt::format("{} of {} files skipped", skipped_, files_));
    }
}

} // namespace quellrec::tools::lsf
