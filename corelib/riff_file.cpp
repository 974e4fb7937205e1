/*
 * Does file input and output by explicit offsets, so that reads and writes do not depend on a
 * shared file position. FileSource takes over a descriptor and notes the file's size and identity
 * once, when it is made. FileSink borrows a descriptor, finds the file's end and appends through a
 * buffer, keeping its own position; buffered bytes reach the file when room runs out, before a
 * copy from another file, or at finish(). GatheredWriter serves changes in place: it merges small
 * pieces, then hands the result to one of the two writeAt() functions, which carry on after short
 * or interrupted writes.
 */
#include "corelib/riff_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace riff {
namespace {

constexpr std::size_t sinkBufferSize = 1 << 20;
// One write of tens of megabytes into a new file can take several times as long as the same
// bytes in pieces of this size (on virtual machines whose host has taken back free memory,
// its page-cache blocks are found slowly); a piece costs one more call per megabyte.
constexpr std::size_t largestWrite = 1 << 20;

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

// The old descriptor is closed before the new one is taken. Without the test for self-assignment,
// reset() would close the very descriptor that is to be kept.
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

// Descriptor 0 is valid, so only negative values mean none. Going back to -1 keeps the destructor
// from closing the same number again, which may by then belong to another file.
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

// A call may write less than asked, so both the bytes and the offset move on by what was written.
// 2.5 MiB take at least three calls: 1, 1 and 0.5 MiB. When it throws, earlier pieces may already
// be in the file.
void writeAt(int fd, std::span<const std::byte> bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(fd, bytes.data(), std::min(bytes.size(), largestWrite),
                                   static_cast<off_t>(offset));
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

void writeAt(int fd, std::span<const std::span<const std::byte>> pieces, std::uint64_t offset) {
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (std::span<const std::byte> piece : pieces) {
        if (!piece.empty()) {
            vectors.push_back({const_cast<std::byte*>(piece.data()), piece.size()});
        }
    }
    std::size_t next = 0;
    while (next < vectors.size()) {
        // The system refuses more than IOV_MAX pieces in one call; the rest go in the next round.
        auto count = static_cast<int>(std::min<std::size_t>(vectors.size() - next, IOV_MAX));
        ssize_t written = ::pwritev(fd, vectors.data() + next, count, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("write failed");
        }
        if (written == 0) {
            throw std::runtime_error("write failed: nothing written");
        }
        offset += static_cast<std::uint64_t>(written);
        // Past the pieces written whole; a piece written in part goes on from its rest.
        auto left = static_cast<std::size_t>(written);
        // With pieces of 8, 100 and 50 bytes and 58 written, the first is passed and 50 are left.
        // The second then starts 50 bytes later with 50 bytes to go.
        while (next < vectors.size() && left >= vectors[next].iov_len) {
            left -= vectors[next].iov_len;
            ++next;
        }
        if (left > 0) {
            vectors[next].iov_base = static_cast<std::byte*>(vectors[next].iov_base) + left;
            vectors[next].iov_len -= left;
        }
    }
}

std::span<const std::span<const std::byte>>
GatheredWriter::gather(std::span<const std::span<const std::byte>> pieces) {
    // Room for every small piece first: the pieces below point into the buffer.
    std::size_t smallBytes = 0;
    for (std::span<const std::byte> piece : pieces) {
        smallBytes += piece.size() < smallPiece ? piece.size() : 0;
    }
    bytes_.clear();
    bytes_.reserve(smallBytes);
    pieces_.clear();
    std::size_t runStart = 0;
    const auto closeRun = [&] {
        if (bytes_.size() > runStart) {
            pieces_.emplace_back(bytes_.data() + runStart, bytes_.size() - runStart);
            runStart = bytes_.size();
        }
    };
    // Pieces of 8, 100, 8192 and 8 bytes come out as three: 108 bytes in the buffer, the caller's
    // own 8192, and 8 bytes in the buffer. A large piece ends the run before it, which keeps the
    // file order.
    for (std::span<const std::byte> piece : pieces) {
        if (piece.size() < smallPiece) {
            bytes_.insert(bytes_.end(), piece.begin(), piece.end());
        } else {
            closeRun();
            pieces_.push_back(piece);
        }
    }
    closeRun();
    return pieces_;
}

void GatheredWriter::write(int fd, std::span<const std::span<const std::byte>> pieces,
                           std::uint64_t offset) {
    const std::span<const std::span<const std::byte>> gathered = gather(pieces);
    if (gathered.size() == 1) {
        writeAt(fd, gathered.front(), offset);
    } else {
        writeAt(fd, gathered, offset);
    }
}

FileSource::FileSource(FileDescriptor fd) : fd_(std::move(fd)) {
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) {
        throwErrno("cannot examine file");
    }
    // The size is relied on for range checks, and st_size gives the length of the contents only
    // for a regular file. If this throws, the member fd_ still closes the descriptor.
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error("not a regular file");
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
    mode_ = status.st_mode;
    device_ = status.st_dev;
    inode_ = status.st_ino;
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

FileSink::FileSink(int fd) : fd_(fd), buffer_(sinkBufferSize) {
    off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) {
        throwErrno("cannot find the end of the file");
    }
    position_ = static_cast<std::uint64_t>(end);
}

void FileSink::write(std::span<const std::byte> bytes) {
    // A write as large as the buffer goes straight to the file below. If anything is buffered
    // then, the sum exceeds the buffer's size, so the older bytes are drained first and the order
    // holds.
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
    // The copy below writes at position_ directly, so bytes still buffered must go to the file
    // before it.
    drain();
    // The kernel copies between the files without passing the bytes through
    // user space; where it cannot, fall back to reading and writing.
    while (count > 0) {
        // The call advances the offsets it is given, so it gets copies; the real ones move on by
        // the returned count.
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
            // Only the rest is copied this way: offset, count and position_ already account for
            // what the kernel has copied.
            Sink::copy(source, offset, count);
            return;
        }
        offset += static_cast<std::uint64_t>(copied);
        position_ += static_cast<std::uint64_t>(copied);
        count -= static_cast<std::uint64_t>(copied);
    }
}

// Must be called after the last write: the destructor does not write what is still buffered.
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
