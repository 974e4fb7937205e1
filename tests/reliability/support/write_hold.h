#pragma once

// Every write to a file on a tmpfs held back for a while, readers not: a power cut's instant
// made to last as long as reading the file takes.
//
// A tmpfs file takes its writers one at a time (the inode's lock, held for the whole write)
// and reads it without that lock. So a write of our own into a spare page of the file, from a
// source page that is missing and registered with userfaultfd, takes the lock and then waits
// in the kernel for its source page: every other write, a loop device's included, waits
// behind it, while the file can be read. Filling the page lets our write end and the others
// go on. A file system cannot be frozen this way (fsfreeze would write back its dirty pages),
// and a tmpfs cannot be frozen at all.

#include "handle/file_descriptor.h"

#include <cstdint>
#include <filesystem>
#include <thread>

namespace quellrec::reliability {

class WriteHold {
public:
    // `file` on a tmpfs; `sparePage`: the offset of one page of it that no one else uses (our
    // write goes there). Throws std::system_error where userfaultfd is refused.
    WriteHold(const std::filesystem::path& file, std::uint64_t sparePage);
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;
    ~WriteHold();

    // Returns once the lock is ours: from here no write to the file starts or goes on.
    // Throws std::runtime_error when our write does not come to wait within a few seconds.
    void hold();
    // Lets our write, and so every write waiting behind it, go on.
    void release();

private:
    handle::FileDescriptor file_;
    handle::FileDescriptor faults_; // the userfaultfd
    void* source_ = nullptr;        // the missing page our write reads from
    std::uint64_t sparePage_;
    std::thread writer_;
    long written_ = 0;
};

} // namespace quellrec::reliability
