/*
 * Reads whole files into memory and writes outputs under a temporary name that is renamed to the
 * final one at the end. refuseOutputOverInput and replaceFile both take the temporary name from
 * partialName, so the check covers the very file that the write will truncate. replaceFile does
 * not make that check itself; a command has to call refuseOutputOverInput before it writes.
 */
#include "tools/lsf/file_io.h"

#include "tools/lsf/tool_error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>

namespace fs = std::filesystem;

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        throw ToolError(fmt::format("{}: no such file", path));
    }
    // Tested before opening, because opening a FIFO for reading would wait for a writer.
    if (!fs::is_regular_file(status)) {
        throw ToolError(fmt::format("{}: not a regular file", path));
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    // In blocks: measurements run to many megabytes.
    std::vector<char> block(1 << 20);
    // The last, short read sets the end and fail bits, but gcount() still tells how much arrived.
    // A file of 2.5 MiB adds 1, 1 and 0.5 MiB, and then the loop ends.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        bytes.insert(bytes.end(), block.begin(), block.begin() + in.gcount());
    }
    // The fail bit is normal after reading to the end, so only bad() counts as a read error. A
    // failed open never enters the loop and is caught by is_open().
    if (!in.is_open() || in.bad()) {
        throw ToolError(fmt::format("{}: cannot read it: {}", path, std::strerror(errno)));
    }
    return bytes;
}

namespace {

// The temporary name a file is written under before it is renamed.
std::string partialName(const std::string& path) {
    return path + ".partial";
}

fs::path resolved(const fs::path& path, std::error_code& error) {
    const fs::path absolute = fs::absolute(path, error);
    return error ? fs::path() : fs::weakly_canonical(absolute, error);
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) {
        // Compares the files themselves and not their names, so symbolic and hard links to one
        // file count as the same.
        return fs::equivalent(a, b, error);
    }
    // Without two files to compare, the paths: "sub/../x" and "x" are one.
    const fs::path left = resolved(a, error);
    // Skipped after an error, since a second call that succeeds would clear the first one's error.
    const fs::path right = error ? fs::path() : resolved(b, error);
    return !error && left == right;
}

} // namespace

void refuseOutputOverInput(const std::string& input, const std::string& output) {
    // The second test catches an input "a.lsf.partial" with the output "a.lsf": the names differ,
    // but writing would truncate the input.
    if (sameFile(input, output) || sameFile(input, partialName(output))) {
        throw ToolError(fmt::format("{}: this output would overwrite the input {}; name another "
                                    "output file",
                                    output, input));
    }
}

void replaceFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (fs::is_directory(path)) {
        throw ToolError(fmt::format("{}: is a directory", path));
    }
    const std::string partial = partialName(path);
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            // Closing flushes the buffer, so a disk that fills up only now still sets the fail bit
            // tested below. The destructor would hide that failure.
            out.close();
        }
        if (!out) {
            // Saved first, as removing the file may change errno.
            const int cause = errno;
            std::error_code ignored;
            fs::remove(partial, ignored);
            throw ToolError(fmt::format("{}: cannot write it: {}", path, std::strerror(cause)));
        }
    }
    std::error_code error;
    // Both names are in the same directory, so this stays a plain rename and does not need a copy.
    fs::rename(partial, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw ToolError(fmt::format("{}: cannot write it: {}", path, error.message()));
    }
}
