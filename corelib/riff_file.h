#pragma once

// File access for the chunk tree: an owned descriptor, a file as the source of
// chunk data, and a buffered file sink.

#include "corelib/riff_tree.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <sys/stat.h>
#include <vector>

namespace riff {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() noexcept;
    void reset() noexcept;

private:
    int fd_ = -1;
};

// Opens with open(2) flags; throws std::system_error naming the path.
FileDescriptor openFile(const std::filesystem::path& path, int flags, unsigned mode = 0666);
// Writes all bytes at `offset` (pwrite); throws std::system_error.
void writeAt(int fd, std::span<const std::byte> bytes, std::uint64_t offset);

// Writes all pieces, one after the other, from `offset` on (pwritev, as few
// calls as the system allows); throws std::system_error.
void writeAt(int fd, std::span<const std::span<const std::byte>> pieces, std::uint64_t offset);

// Writes many pieces in place as one span: runs of small pieces (chunk headers, records,
// small samples) are first copied one after the other into a buffer of its own, so that a
// span of a measurement's chunks goes in one pwrite instead of a vector of dozens of pieces
// (the 67 pieces of a 5 KB file: 1.12 us as a vector, 0.87 us gathered, 1.00 us with only
// the pieces under 512 bytes gathered). Its buffers are kept for the next span.
class GatheredWriter {
public:
    // Below 4 KiB a copy costs less than a piece of its own (2000 bytes: 0.44 against
    // 0.52 us; 8 KiB: even; 64 KiB: the copy 0.3 us dearer).
    static constexpr std::size_t smallPiece = 4096;

    // The pieces, each run of small ones as one piece of the buffer; valid until the next
    // call. Pieces of `smallPiece` bytes or more are kept as they are.
    std::span<const std::span<const std::byte>>
    gather(std::span<const std::span<const std::byte>> pieces);
    // Writes the gathered pieces from `offset` on; throws std::system_error.
    void write(int fd, std::span<const std::span<const std::byte>> pieces, std::uint64_t offset);

private:
    std::vector<std::byte> bytes_;
    std::vector<std::span<const std::byte>> pieces_;
};

class FileSource : public Source {
public:
    explicit FileSource(FileDescriptor fd);
    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, std::span<std::byte> out) const override;
    int fd() const { return fd_.get(); }
    // st_mode when opened.
    mode_t mode() const { return mode_; }
    // Whether `status` (of a path) is this open file: an open file keeps its device and inode.
    bool isFile(const struct stat& status) const {
        return status.st_dev == device_ && status.st_ino == inode_;
    }

private:
    FileDescriptor fd_;
    std::uint64_t size_;
    mode_t mode_;
    dev_t device_;
    ino_t inode_;
};

// Appends to a file from its current end on; finish() writes what is buffered.
class FileSink : public Sink {
public:
    explicit FileSink(int fd);
    void write(std::span<const std::byte> bytes) override;
    void copy(const Source& source, std::uint64_t offset, std::uint64_t count) override;
    void finish();

private:
    void drain();

    int fd_;
    std::uint64_t position_ = 0;
    std::vector<std::byte> buffer_;
    std::size_t used_ = 0;
};

} // namespace riff
