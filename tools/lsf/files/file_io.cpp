#include "tools/lsf/files/file_io.h"

#include "tools/lsf/tool_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace quellrec::tools::lsf {

namespace fs = std::filesystem;

namespace {

// A descriptor closed again when the object goes.
class ReadDescriptor {
public:
    explicit ReadDescriptor(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    ~ReadDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

void readFileInto(const std::string& path, std::vector<std::uint8_t>& bytes) {
    const auto cannotRead = [&](int error) {
        return ToolError(fmt::format("{}: cannot read it: {}", path, std::strerror(error)));
    };
    const ReadDescriptor file(path);
    if (file.fd() < 0) {
        if (errno == ENOENT) {
            throw ToolError(fmt::format("{}: no such file", path));
        }
        throw cannotRead(errno);
    }
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) {
        throw cannotRead(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw ToolError(fmt::format("{}: not a regular file", path));
    }
    // Sized by the file, and read on to the end in case it grows meanwhile;
    // the vector's memory is kept, so reading many files allocates rarely.
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t got = ::read(file.fd(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw cannotRead(errno);
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    readFileInto(path, bytes);
    return bytes;
}

namespace {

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

// A file opened for writing, closed again when the object goes.
class WriteDescriptor {
public:
    explicit WriteDescriptor(const std::string& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
        if (fd_ < 0) {
            throw std::system_error(errno, std::generic_category());
        }
    }
    WriteDescriptor(const WriteDescriptor&) = delete;
    WriteDescriptor& operator=(const WriteDescriptor&) = delete;
    ~WriteDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int fd() const { return fd_; }
    // Closing reports what a file system could only tell then.
    void close() {
        if (::close(std::exchange(fd_, -1)) != 0) {
            throw std::system_error(errno, std::generic_category());
        }
    }

private:
    int fd_;
};

} // namespace

void replaceFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (fs::is_directory(path)) {
        throw ToolError(fmt::format("{}: is a directory", path));
    }
    PartialOutput partial(path);
    const auto failed = [&](const std::string& what, const std::system_error& e) {
        return ToolError(fmt::format("{}: cannot write it: {}{}", path, what, e.code().message()));
    };
    std::optional<WriteDescriptor> file;
    try {
        file.emplace(partial.path());
    } catch (const std::system_error& e) {
        throw failed(fmt::format("cannot create {}: ", partial.path()), e);
    }
    try {
        writeAll(file->fd(), bytes);
        file->close();
    } catch (const std::system_error& e) {
        throw failed("", e);
    }
    partial.commit();
}

std::string partialName(const std::string& output) {
    return output + ".partial";
}

PartialOutput::PartialOutput(std::string output)
    : output_(std::move(output)), partial_(partialName(output_)) {}

PartialOutput::~PartialOutput() {
    if (!committed_) {
        ::unlink(partial_.c_str());
    }
}

void PartialOutput::commit() {
    const auto failed = [&](const std::string& what, int cause) {
        return ToolError(fmt::format("{}: cannot write it: {}{}", output_, what,
                                     std::generic_category().message(cause)));
    };
    // Only a file flushed to the disk may replace an earlier one: a flush
    // that fails is reported, never a success over a lost file.
    const int fd = ::open(partial_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw failed(fmt::format("cannot open {}: ", partial_), errno);
    }
    const int synced = ::fsync(fd);
    const int cause = errno;
    ::close(fd);
    if (synced != 0) {
        throw failed("flushing it to the disk failed: ", cause);
    }
    std::error_code error;
    fs::rename(partial_, output_, error);
    if (error) {
        throw ToolError(fmt::format("{}: cannot write it: {}", output_, error.message()));
    }
    committed_ = true;
}

} // namespace quellrec::tools::lsf
