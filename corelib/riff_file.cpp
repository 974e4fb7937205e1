#include "corelib/riff_file.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace riff {
namespace {

constexpr std::size_t sinkBufferSize = 1 << 20;

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int FileDescriptor::release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileDescriptor::reset() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileDescriptor openFile(const std::filesystem::path& path, int flags, unsigned mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throwErrno("cannot open " + path.string());
    }
    return FileDescriptor(fd);
}

void writeAt(int fd, std::span<const std::byte> bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("write failed");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
}

FileSource::FileSource(FileDescriptor fd, bool writable) : fd_(std::move(fd)), writable_(writable) {
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) {
        throwErrno("cannot examine file");
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error("not a regular file");
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
}

void FileSource::read(std::uint64_t offset, std::span<std::byte> out) const {
    while (!out.empty()) {
        ssize_t got = ::pread(fd_.get(), out.data(), out.size(), static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("read failed");
        }
        if (got == 0) {
            throw std::runtime_error("file ended early");
        }
        out = out.subspan(static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
}

void FileSource::write(std::uint64_t offset, std::span<const std::byte> bytes) {
    if (!writable_) {
        Source::write(offset, bytes);
    }
    if (offset + bytes.size() > size_) {
        throw std::out_of_range("write beyond the end of the file");
    }
    writeAt(fd_.get(), bytes, offset);
}

FileSink::FileSink(int fd) : fd_(fd), buffer_(sinkBufferSize) {
    off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) {
        throwErrno("cannot find the end of the file");
    }
    position_ = static_cast<std::uint64_t>(end);
}

void FileSink::write(std::span<const std::byte> bytes) {
    if (used_ + bytes.size() > buffer_.size()) {
        drain();
    }
    if (bytes.size() >= buffer_.size()) {
        writeAt(fd_, bytes, position_);
        position_ += bytes.size();
        return;
    }
    std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += bytes.size();
}

void FileSink::copy(const Source& source, std::uint64_t offset, std::uint64_t count) {
    const auto* file = dynamic_cast<const FileSource*>(&source);
    if (file == nullptr) {
        Sink::copy(source, offset, count);
        return;
    }
    drain();
    // The kernel copies between the files without passing the bytes through
    // user space; where it cannot, fall back to reading and writing.
    while (count > 0) {
        auto in = static_cast<off_t>(offset);
        auto out = static_cast<off_t>(position_);
        ssize_t copied = ::copy_file_range(
            file->fd(), &in, fd_, &out,
            static_cast<std::size_t>(std::min<std::uint64_t>(count, std::uint64_t{1} << 30)), 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied <= 0) {
            if (copied == 0) {
                throw std::runtime_error("file ended early");
            }
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
                throwErrno("copy failed");
            }
            Sink::copy(source, offset, count);
            return;
        }
        offset += static_cast<std::uint64_t>(copied);
        position_ += static_cast<std::uint64_t>(copied);
        count -= static_cast<std::uint64_t>(copied);
    }
}

void FileSink::finish() {
    drain();
}

void FileSink::drain() {
    if (used_ > 0) {
        writeAt(fd_, std::span(buffer_.data(), used_), position_);
        position_ += used_;
        used_ = 0;
    }
}

} // namespace riff
