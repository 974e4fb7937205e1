#include "bench/scratch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/magic.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

namespace quellrec::bench {

namespace fs = std::filesystem;

void check(bool condition, const std::string& what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

void checkSystem(bool condition, const std::string& what) {
    if (!condition) {
        throw std::runtime_error(what + ": " + std::strerror(errno));
    }
}

void makeEmptyDirectory(const fs::path& path) {
    fs::remove_all(path);
    fs::create_directories(path);
}

std::size_t countFiles(const fs::path& directory) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

void writeAll(int fd, const std::vector<char>& bytes, std::uint64_t offset) {
    // In pieces of 1 MiB: one write of 40 MB into a new file can take several times as long
    // here as the same bytes in pieces (its large page-cache blocks land in memory the host
    // took back), so one write would make no limit.
    constexpr std::size_t piece = 1 << 20;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, std::min(piece, bytes.size() - done),
                                   static_cast<off_t>(offset + done));
        checkSystem(n > 0, "write failed");
        done += static_cast<std::size_t>(n);
    }
}

void warmMemory(std::size_t bytes) {
    constexpr std::size_t hugePage = 2 << 20;
    bytes = (bytes + hugePage - 1) / hugePage * hugePage;
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    checkSystem(block != MAP_FAILED, "mmap failed");
    // Huge pages take whole free blocks, the ones the host takes back; where the kernel
    // refuses them, ordinary pages still warm part of it.
    ::madvise(block, bytes, MADV_HUGEPAGE);
    volatile char* data = static_cast<char*>(block);
    for (std::size_t offset = 0; offset < bytes; offset += 4096) {
        data[offset] = 1;
    }
    ::munmap(block, bytes);
}

bool isTmpfs(const fs::path& path) {
    struct statfs info {};
    return ::statfs(path.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
}

std::optional<std::uint64_t> deviceBytesWritten(const fs::path& path) {
    struct stat info {};
    if (isTmpfs(path) || ::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // /sys/dev/block/MAJOR:MINOR/stat: the seventh field counts the 512-byte sectors written.
    std::ifstream in("/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" +
                     std::to_string(minor(info.st_dev)) + "/stat");
    std::uint64_t field = 0;
    for (int index = 0; index < 7; ++index) {
        if (!(in >> field)) {
            return std::nullopt;
        }
    }
    return field * 512;
}

TmpfsDirectory::TmpfsDirectory(const fs::path& mountPoint) {
    fs::create_directories(mountPoint);
    // Room for a few 40 MB files at a time: each run's files are removed right after it.
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=3g,mode=0755") == 0) {
        mounted_ = true;
        path_ = mountPoint;
        how_ = "tmpfs mounted at " + mountPoint.string();
        return;
    }
    const std::string refused = std::strerror(errno);
    if (isTmpfs("/dev/shm")) {
        try {
            shared_.emplace("quellrec-bench", "/dev/shm");
            path_ = shared_->path();
            how_ = "mounting a tmpfs was refused (" + refused + "): " + path_.string();
            return;
        } catch (const std::system_error&) {
            // Reported below as neither being possible.
        }
    }
    how_ = "mounting a tmpfs was refused (" + refused + ") and /dev/shm is no tmpfs";
}

TmpfsDirectory::~TmpfsDirectory() {
    // A directory in /dev/shm goes with shared_.
    if (mounted_) {
        ::umount2(path_.c_str(), MNT_DETACH);
    }
}

} // namespace quellrec::bench
