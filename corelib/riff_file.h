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

class FileSource : public Source {
public:
    explicit FileSource(FileDescriptor fd);
    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, std::span<std::byte> out) const override;
    int fd() const { return fd_.get(); }
    // Whether `status` (of a path) is this open file: an open file keeps its device and inode.
    bool isFile(const struct stat& status) const {
        return status.st_dev == device_ && status.st_ino == inode_;
    }

private:
    FileDescriptor fd_;
    std::uint64_t size_;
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
