/*
 * Puts a copy of some bytes into a uniquely named temporary file that lives as long as its object.
 * The directory is chosen and checked first, then the file is created, filled and closed, and from
 * then on only its path is held. Failures on the way become a ToolError that names the directory
 * and a remedy.
 */
#include "tools/lsf/files/scratch_file.h"

#include "tools/lsf/files/file_io.h"
#include "tools/lsf/tool_error.h"

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace quellrec::tools::lsf {

namespace {

// Where scratch files go: TMPDIR, else /tmp, with what a user can do about it
// when that fails.
struct TemporaryDirectory {
    std::string path;
    std::string described;
    std::string remedy;

    TemporaryDirectory() {
        const char* variable = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset.
        const bool fromVariable = variable != nullptr && *variable != '\0';
        path = fromVariable ? variable : "/tmp";
        // Both texts must be set before the checks below, because failure() builds its message
        // from them.
        described =
            fmt::format("the temporary directory {}{}", path, fromVariable ? " (TMPDIR)" : "");
        remedy = fromVariable ? "set TMPDIR to a directory where lsf may write files, or unset "
                                "it to use /tmp"
                              : "set TMPDIR to a directory where lsf may write files";
        std::error_code ignored;
        const std::filesystem::file_status status = std::filesystem::status(path, ignored);
        if (!std::filesystem::exists(status)) {
            throw failure("does not exist");
        }
        if (!std::filesystem::is_directory(status)) {
            throw failure("is not a directory");
        }
    }

    ToolError failure(const std::string& what) const {
        return ToolError(fmt::format("{} {}; {}", described, what, remedy));
    }
};

} // namespace

ScratchFile::ScratchFile(std::span<const std::uint8_t> bytes) {
    const TemporaryDirectory directory;
    std::string name = (std::filesystem::path(directory.path) / "lsf-XXXXXX").string();
    // Optional, so that the descriptor outlives the first try block: creating and writing fail
    // with different messages.
    std::optional<handle::FileDescriptor> file;
    try {
        file.emplace(createUniqueFile(name));
    } catch (const std::system_error& e) {
        throw directory.failure(fmt::format("cannot be written to ({})", e.code().message()));
    }
    path_ = name;
    // A constructor that throws gets no destructor call, so the handler has to remove the file
    // itself.
    try {
        writeAll(file->get(), bytes);
        // Closed here rather than by the descriptor's destructor, because a failed write may show
        // only on closing.
        if (file->close() != 0) {
            throw std::system_error(errno, std::generic_category());
        }
    } catch (const std::system_error& e) {
        ::unlink(path_.c_str());
        throw directory.failure(
            fmt::format("cannot hold a copy of the file ({})", e.code().message()));
    }
}

// Runs only for a fully constructed object, so path_ names the file created above. A failed
// removal is ignored.
ScratchFile::~ScratchFile() {
    ::unlink(path_.c_str());
}

} // namespace quellrec::tools::lsf
