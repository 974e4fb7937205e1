#pragma once

#include "testsupport/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quellrec::bench {

// Throws std::runtime_error with `what` unless `condition` holds.
void check(bool condition, const std::string& what);
// The same with the operating system's error text of errno.
void checkSystem(bool condition, const std::string& what);

// An empty directory at `path`: made, or emptied when it exists.
void makeEmptyDirectory(const std::filesystem::path& path);
std::size_t countFiles(const std::filesystem::path& directory);

// Writes all of `bytes` at `offset`, in pieces of 1 MiB.
void writeAll(int fd, const std::vector<char>& bytes, std::uint64_t offset);

bool isTmpfs(const std::filesystem::path& path);

// Writes to `bytes` of fresh memory in huge pages and frees it again. These virtual
// machines give free blocks of 2 MiB back to their host about 2 s after they were freed,
// and the first writes into such a block (page cache of a new large file too) are several
// times slower than into warm memory. Warming as much as the next run takes, right before
// it, keeps that out of the run.
void warmMemory(std::size_t bytes);

// The bytes the block device under `path` has written so far, from its sector counter;
// none when the file system has no block device (tmpfs) or its counters cannot be read.
std::optional<std::uint64_t> deviceBytesWritten(const std::filesystem::path& path);

// A directory on tmpfs for the run: a tmpfs mounted at `mountPoint` where mounting is
// allowed (root), else a directory in /dev/shm when that is a tmpfs; `path()` is empty when
// neither is possible. A mount made here is taken down with the object.
class TmpfsDirectory {
public:
    explicit TmpfsDirectory(const std::filesystem::path& mountPoint);
    TmpfsDirectory(const TmpfsDirectory&) = delete;
    TmpfsDirectory& operator=(const TmpfsDirectory&) = delete;
    ~TmpfsDirectory();

    const std::filesystem::path& path() const { return path_; }
    // How it was made, for the report.
    const std::string& how() const { return how_; }

private:
    std::filesystem::path path_;
    std::string how_;
    bool mounted_ = false;
    // The directory in /dev/shm when mounting was refused.
    std::optional<testsupport::TempDir> shared_;
};

} // namespace quellrec::bench
