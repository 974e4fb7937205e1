#include "tools/lsf/files/file_io.h"

#include "tools/lsf/tool_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quellrec::tools::lsf {

namespace fs = std::filesystem;

handle::FileDescriptor createUniqueFile(std::string& pattern) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    pattern = name.data();
    return handle::FileDescriptor(fd);
}

void readFileInto(const std::string& path, std::vector<std::uint8_t>& bytes) {
    const auto cannotRead = [&](int error) {
        return ToolError(fmt::format("{}: cannot read it: {}", path, std::strerror(error)));
    };
    // Not blocking, so that a FIFO is refused below instead of waiting for a writer.
    const handle::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
        if (errno == ENOENT) {
            throw ToolError(fmt::format("{}: no such file", path));
        }
        throw cannotRead(errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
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
        const ssize_t got = ::read(file.get(), bytes.data() + used, bytes.size() - used);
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
    if (sameFile(input, output)) {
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

void replaceFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (fs::is_directory(path)) {
        throw ToolError(fmt::format("{}: is a directory", path));
    }
    PartialOutput partial(path);
    try {
        writeAll(partial.fd(), bytes);
    } catch (const std::system_error& e) {
        throw ToolError(fmt::format("{}: cannot write it: {}", path, e.code().message()));
    }
    partial.commit();
}

namespace {

// ".NAME.partial-XXXXXX" in the output's directory: hidden, and not taken for
// the output by whoever reads that directory by extension (such as a metrics
// collector reading *.prom).
std::string partialPattern(const std::string& output) {
    const fs::path target(output);
    return (target.parent_path() / ("." + target.filename().string() + ".partial-XXXXXX")).string();
}

handle::FileDescriptor createPartial(const std::string& output, std::string& pattern) {
    try {
        handle::FileDescriptor file = createUniqueFile(pattern);
        // The mode open() would give; the umask can only be read by setting it,
        // and the tool has no other thread that could create a file meanwhile.
        const mode_t umask = ::umask(0);
        ::umask(umask);
        if (::fchmod(file.get(), 0666 & ~umask) != 0) {
            const int cause = errno;
            ::unlink(pattern.c_str());
            throw std::system_error(cause, std::generic_category());
        }
        return file;
    } catch (const std::system_error& e) {
        throw ToolError(fmt::format("{}: cannot write it: cannot create a temporary file beside "
                                    "it: {}",
                                    output, e.code().message()));
    }
}

} // namespace

PartialOutput::PartialOutput(std::string output)
    : output_(std::move(output)), partial_(partialPattern(output_)),
      file_(createPartial(output_, partial_)) {}

PartialOutput::~PartialOutput() {
    // Still open: not committed.
    if (file_) {
        ::unlink(partial_.c_str());
    }
}

std::string PartialOutput::path() const {
    return fmt::format("/proc/self/fd/{}", file_.get());
}

void PartialOutput::commit() {
    const auto failed = [&](const std::string& what, int cause) {
        return ToolError(fmt::format("{}: cannot write it: {}{}", output_, what,
                                     std::generic_category().message(cause)));
    };
    // Only a file flushed to the disk may replace an earlier one: a flush
    // that fails is reported, never a success over a lost file.
    if (::fsync(file_.get()) != 0) {
        throw failed("flushing it to the disk failed: ", errno);
    }
    if (file_.close() != 0) {
        const int cause = errno;
        ::unlink(partial_.c_str());
        throw failed("", cause);
    }
    std::error_code error;
    fs::rename(partial_, output_, error);
    if (error) {
        ::unlink(partial_.c_str());
        throw ToolError(fmt::format("{}: cannot write it: {}", output_, error.message()));
    }
}

} // namespace quellrec::tools::lsf
