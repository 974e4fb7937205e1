/*
 * Exports a list of measurement files into one directory, each as its own CSV file. Every table is
 * first built whole in memory and written only when complete, so a file that fails to convert
 * leaves no partial output. FileBatch carries the run past such failures, and its finish() comes
 * last, after the summary line.
 */
#include "tools/lsf/export/csv_files.h"

#include "tools/lsf/export/csv_export.h"
#include "tools/lsf/files/file_batch.h"
#include "tools/lsf/files/file_io.h"
#include "tools/lsf/files/measurement.h"
#include "tools/lsf/tool_error.h"

#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <sstream>

namespace quellrec::tools::lsf {

namespace fs = std::filesystem;

void exportCsvFiles(const std::vector<std::string>& files, const std::string& directory,
                    std::optional<std::uint32_t> channel, std::ostream& out, std::ostream& err,
                    bool errIsTerminal) {
    std::error_code error;
    // An error of these two queries is not examined, as create_directories sets `error` anew. A
    // directory that already exists is no error for it.
    if (fs::exists(directory, error) && !fs::is_directory(directory, error)) {
        throw ToolError(fmt::format(
            "{}: not a directory; -o names the directory that the CSV files go to", directory));
    }
    fs::create_directories(directory, error);
    if (error) {
        throw ToolError(
            fmt::format("{}: cannot make the directory: {}", directory, error.message()));
    }
    FileBatch batch(err, errIsTerminal, files.size());
    // Which input each output name was taken by: two inputs of one name in different
    // directories would overwrite each other.
    std::map<std::string, std::string> written;
    std::size_t exported = 0;
    for (const std::string& file : files) {
        // Only the last extension is replaced, and the input's directory is dropped:
        // "runs/a.b.lsf" becomes "a.b.csv".
        const fs::path name = fs::path(file).filename().replace_extension(".csv");
        const std::string output = (fs::path(directory) / name).string();
        const auto csv = batch.read([&] {
            if (const auto taken = written.find(output); taken != written.end()) {
                throw ToolError(fmt::format("{}: {} is taken by {}", file, output, taken->second));
            }
            // Checked before the measurements are read, and so before anything is written.
            refuseOutputOverInput(file, output);
            std::ostringstream text;
            writeCsv(readMeasurements(file, channel), text);
            return std::move(text).str();
        });
        if (csv) {
            // A fault of the output ends the run: the next files would meet it too.
            replaceFile(output,
                        std::span(reinterpret_cast<const std::uint8_t*>(csv->data()), csv->size()));
            // Recorded only after the write, so an input that failed does not block a later one of
            // the same name.
            written.emplace(output, file);
            ++exported;
        }
        batch.advance();
    }
    batch.endProgress();
    out << fmt::format("wrote {} CSV file{} to {}\n", exported, exported == 1 ? "" : "s",
                       directory);
    batch.finish();
}

} // namespace quellrec::tools::lsf
