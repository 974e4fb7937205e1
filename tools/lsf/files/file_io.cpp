#include "tools/lsf/files/file_io.h"

#include "tools/lsf/tool_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace quellrec::tools::lsf {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        throw ToolError(fmt::format("{}: no such file", path));
    }
    if (!fs::is_regular_file(status)) {
        throw ToolError(fmt::format("{}: not a regular file", path));
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    // In blocks: measurements run to many megabytes.
    std::vector<char> block(1 << 20);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        bytes.insert(bytes.end(), block.begin(), block.begin() + in.gcount());
    }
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
        return fs::equivalent(a, b, error);
    }
    // Without two files to compare, the paths: "sub/../x" and "x" are one.
    const fs::path left = resolved(a, error);
    const fs::path right = error ? fs::path() : resolved(b, error);
    return !error && left == right;
}

} // namespace

void refuseOutputOverInput(const std::string& input, const std::string& output) {
    if (sameFile(input, output) || sameFile(input, partialName(output))) {
        throw ToolError(fmt::format("{}: this output would overwrite the input {}; name another "
                                    "output file",
                                    output, input));
    }
}

void writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

namespace {

// The temporary file beside the output, removed again unless it was renamed.
class PartialFile {
public:
    explicit PartialFile(std::string path) : path_(std::move(path)) {}
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!renamed_) {
            ::unlink(path_.c_str());
        }
    }

    void open() {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            throw std::system_error(errno, std::generic_category());
        }
    }
    int fd() const { return fd_; }
    // Closing reports what a file system could only tell then.
    void close() {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) {
            throw std::system_error(errno, std::generic_category());
        }
    }
    void renamed() { renamed_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool renamed_ = false;
};

} // namespace

void replaceFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (fs::is_directory(path)) {
        throw ToolError(fmt::format("{}: is a directory", path));
    }
    const std::string partial = partialName(path);
    PartialFile file(partial);
    const auto failed = [&](const std::string& what, const std::system_error& e) {
        return ToolError(fmt::format("{}: cannot write it: {}{}", path, what, e.code().message()));
    };
    try {
        file.open();
    } catch (const std::system_error& e) {
        throw failed(fmt::format("cannot create {}: ", partial), e);
    }
    try {
        writeAll(file.fd(), bytes);
    } catch (const std::system_error& e) {
        throw failed("", e);
    }
    // Only a file flushed to the disk may replace an earlier one: a write
    // that fails there is reported, never a success over a lost file.
    if (::fsync(file.fd()) != 0) {
        throw failed("flushing it to the disk failed: ",
                     std::system_error(errno, std::generic_category()));
    }
    try {
        file.close();
    } catch (const std::system_error& e) {
        throw failed("", e);
    }
    std::error_code error;
    fs::rename(partial, path, error);
    if (error) {
        throw ToolError(fmt::format("{}: cannot write it: {}", path, error.message()));
    }
    file.renamed();
}

} // namespace quellrec::tools::lsf
