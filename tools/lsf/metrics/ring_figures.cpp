#include "tools/lsf/metrics/ring_figures.h"

#include "tools/lsf/files/file_io.h"
#include "tools/lsf/files/measurement_files.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace quellrec::tools::lsf {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

Directory openDirectory(const std::string& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd() < 0) {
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
    Directory directory(::fdopendir(fd.fd()));
    if (!directory) {
        throw ToolError(
            fmt::format("{}: cannot read the directory: {}", path, std::strerror(errno)));
    }
    // The stream owns the descriptor now.
    fd.release();
    return directory;
}

} // namespace

RingFigures ringFigures(const std::string& path) {
    const Directory directory = openDirectory(path);
    const int fd = ::dirfd(directory.get());
    RingFigures figures;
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
        const auto name = parseMeasurementName(entry->d_name);
        if (!name) {
            continue;
        }
        struct stat status {};
        // One that the ring has deleted since the listing is gone: not counted.
        if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode)) {
            continue;
        }
        ++figures.files;
        figures.bytes += static_cast<std::uint64_t>(status.st_size);
        const std::int64_t at = name->at.utcNanoseconds;
        figures.newestNanoseconds = std::max(figures.newestNanoseconds.value_or(at), at);
        figures.oldestNanoseconds = std::min(figures.oldestNanoseconds.value_or(at), at);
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
