#include "tools/lsf/metrics/ring_figures.h"

#include "tools/lsf/files/file_io.h"
#include "tools/lsf/files/measurement_files.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <thread>
#include <vector>

namespace quellrec::tools::lsf {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

Directory openDirectory(const std::string& path) {
    handle::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        const int cause = errno;
        if (cause == ENOENT) {
            throw ToolError(fmt::format("{}: no such file or directory", path));
        }
        if (cause == ENOTDIR) {
            throw ToolError(fmt::format("{}: not a directory", path));
        }
        throw ToolError(
            fmt::format("{}: cannot read the directory: {}", path, std::strerror(cause)));
    }
    Directory directory(::fdopendir(fd.get()));
    if (!directory) {
        throw ToolError(
            fmt::format("{}: cannot read the directory: {}", path, std::strerror(errno)));
    }
    // The stream owns the descriptor now.
    fd.release();
    return directory;
}

// A measurement file of the listing, its size not yet asked for.
struct Listed {
    std::string name;
    std::int64_t at;
    // -1 until asked for, and when it is gone or no regular file.
    std::int64_t bytes = -1;
};

// Asking for a file's size is most of the work: about 1 µs a file on ext4
// (11 ms for a ring of 10000), three times reading its name from the
// listing. The kernel answers such lookups side by side, so a large ring is
// asked from a few threads (4 took 3 ms for the 10000); each takes the next
// block of files until none is left, so a thread that cannot be started
// leaves its share to the others.
void askSizes(int directory, std::vector<Listed>& files) {
    constexpr std::size_t block = 256;
    constexpr std::size_t filesPerThread = 2000;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t first; (first = next.fetch_add(block)) < files.size();) {
            for (std::size_t i = first; i < std::min(first + block, files.size()); ++i) {
                struct stat status {};
                // One that the ring has deleted since the listing is gone: not counted.
                if (::fstatat(directory, files[i].name.c_str(), &status, AT_SYMLINK_NOFOLLOW) ==
                        0 &&
                    S_ISREG(status.st_mode)) {
                    files[i].bytes = status.st_size;
                }
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>(
        {std::max(std::thread::hardware_concurrency(), 1U), 4, files.size() / filesPerThread + 1});
    std::vector<std::jthread> helpers;
    try {
        for (std::size_t t = 1; t < threads; ++t) {
            helpers.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // Fewer helpers: the work is shared all the same.
    }
    work();
}

} // namespace

RingFigures ringFigures(const std::string& path) {
    const Directory directory = openDirectory(path);
    std::vector<Listed> files;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory.get());
        if (entry == nullptr) {
            if (errno != 0) {
                throw ToolError(
                    fmt::format("{}: cannot read the directory: {}", path, std::strerror(errno)));
            }
            break;
        }
        // The logger stores regular files; the type the listing gives spares
        // asking for the others.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) {
            continue;
        }
        if (const auto name = parseMeasurementName(entry->d_name)) {
            files.push_back({entry->d_name, name->at.utcNanoseconds});
        }
    }
    const int fd = ::dirfd(directory.get());
    askSizes(fd, files);
    RingFigures figures;
    for (const Listed& file : files) {
        if (file.bytes < 0) {
            continue;
        }
        ++figures.files;
        figures.bytes += static_cast<std::uint64_t>(file.bytes);
        figures.newestNanoseconds = std::max(figures.newestNanoseconds.value_or(file.at), file.at);
        figures.oldestNanoseconds = std::min(figures.oldestNanoseconds.value_or(file.at), file.at);
    }
    struct statvfs space {};
    if (::fstatvfs(fd, &space) != 0) {
        throw ToolError(
            fmt::format("{}: cannot ask for the space available: {}", path, std::strerror(errno)));
    }
    figures.availableBytes =
        static_cast<std::uint64_t>(space.f_bavail) * static_cast<std::uint64_t>(space.f_frsize);
    return figures;
}

} // namespace quellrec::tools::lsf
