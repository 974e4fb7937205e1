// A stand-in for the space query of one directory, preloaded (LD_PRELOAD) into a test and the
// loggers it starts where no small file system can be mounted. With
// QUELLREC_FAKE_DISK=<directory>:<capacity in bytes>, statvfs (what std::filesystem::space
// calls), statvfs64 and their descriptor forms fstatvfs and fstatvfs64 answer for that directory as
// for a disk of that capacity that holds only the directory's regular files, each rounded up to
// whole 4096-byte blocks. With QUELLREC_FAKE_DISK_RESERVED=<bytes> as well, that many (in whole
// blocks) of the free blocks are kept back from unprivileged processes, as file systems keep them
// for root: they count as free but not as available. Every other path, and every path while the
// variable is unset, gets the real answer.

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t blockSize = 4096;

struct FakeDisk {
    fs::path directory;
    std::uint64_t capacity = 0;
    std::uint64_t reserved = 0;
};

// A whole number of bytes, or std::invalid_argument naming the variable.
std::uint64_t wholeBytes(const std::string& text, const char* variable) {
    std::size_t digits = 0;
    const std::uint64_t bytes = text.empty() || text[0] == '-' ? 0 : std::stoull(text, &digits);
    if (digits == 0 || digits != text.size()) {
        throw std::invalid_argument(std::string(variable) + " has no whole number of bytes");
    }
    return bytes;
}

// Read at every query, so a test can switch the fake on and off in its own process.
std::optional<FakeDisk> configuredDisk() {
    const char* text = std::getenv("QUELLREC_FAKE_DISK");
    if (!text || !*text) {
        return std::nullopt;
    }
    const std::string value = text;
    const auto colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) {
        throw std::invalid_argument("QUELLREC_FAKE_DISK is not <directory>:<capacity>");
    }
    const std::uint64_t capacity = wholeBytes(value.substr(colon + 1), "QUELLREC_FAKE_DISK");
    const char* reserved = std::getenv("QUELLREC_FAKE_DISK_RESERVED");
    return FakeDisk{value.substr(0, colon), capacity,
                    reserved ? wholeBytes(reserved, "QUELLREC_FAKE_DISK_RESERVED") : 0};
}

// Files that go while the directory is read (the logger deletes and renames) take no space.
std::uint64_t usedBlocks(const fs::path& directory) {
    std::uint64_t blocks = 0;
    std::error_code error;
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code gone;
        if (entry->is_regular_file(gone)) {
            const std::uintmax_t size = entry->file_size(gone);
            if (!gone) {
                blocks += (size + blockSize - 1) / blockSize;
            }
        }
    }
    if (error) {
        throw fs::filesystem_error("cannot list the fake disk", directory, error);
    }
    return blocks;
}

// Whether the queried file is the fake disk's directory: by path, or, for the descriptor forms
// (the logger asks through the directory it holds open), by device and inode.
bool isDisk(const char* path, const fs::path& directory) {
    std::error_code error;
    return fs::equivalent(path, directory, error);
}

bool isDisk(int fd, const fs::path& directory) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(directory.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

template <typename Info, typename Target>
using Query = int (*)(Target, Info*);

template <typename Info, typename Target>
int answer(const char* name, Target target, Info* info) {
    static const auto real = reinterpret_cast<Query<Info, Target>>(::dlsym(RTLD_NEXT, name));
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    // Nothing may leave this function as an exception: its callers are C code.
    try {
        const int status = real(target, info);
        const auto disk = configuredDisk();
        if (status != 0 || !disk || !isDisk(target, disk->directory)) {
            return status;
        }
        // The real answer's other fields (file counts, flags, name length) are kept.
        const std::uint64_t blocks = disk->capacity / blockSize;
        const std::uint64_t used = usedBlocks(disk->directory);
        info->f_bsize = blockSize;
        info->f_frsize = blockSize;
        info->f_blocks = blocks;
        info->f_bfree = used < blocks ? blocks - used : 0;
        const std::uint64_t reserved = disk->reserved / blockSize;
        info->f_bavail = info->f_bfree > reserved ? info->f_bfree - reserved : 0;
        return 0;
    } catch (...) {
        errno = EINVAL;
        return -1;
    }
}

} // namespace

extern "C" int statvfs(const char* path, struct statvfs* info) noexcept {
    return answer("statvfs", path, info);
}

extern "C" int statvfs64(const char* path, struct statvfs64* info) noexcept {
    return answer("statvfs64", path, info);
}

extern "C" int fstatvfs(int fd, struct statvfs* info) noexcept {
    return answer("fstatvfs", fd, info);
}

extern "C" int fstatvfs64(int fd, struct statvfs64* info) noexcept {
    return answer("fstatvfs64", fd, info);
}
