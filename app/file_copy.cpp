/*
 * Copies file data between descriptors and, on top of that, a whole regular file by path.
 * copyFileData lets the kernel copy and hands the rest to copyThroughBuffer when the kernel cannot
 * serve this pair of files. Both read at an explicit offset and write at the target's own
 * position, so the two stay in step across the hand-over. The descriptor functions return error
 * numbers, while openFile and copyFileContents throw them with the paths.
 */
#include "app/file_copy.h"

#include "app/file_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quellrec::app {

namespace fs = std::filesystem;

namespace {

// Reads and writes through a buffer, for file systems the kernel cannot copy between.
int copyThroughBuffer(int from, int to, off_t offset, off_t size) {
    // At most 1 MiB, less for a short rest: 5000 bytes left make a buffer of 5000. The caller
    // passes an offset below size, so it is never empty.
    std::vector<char> buffer(static_cast<std::size_t>(std::min<off_t>(size - offset, 1 << 20)));
    while (offset < size) {
        const auto wanted = static_cast<std::size_t>(
            std::min<off_t>(size - offset, static_cast<off_t>(buffer.size())));
        const ssize_t got = ::pread(from, buffer.data(), wanted, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return EIO;
        }
        // write may take only a part: if 600 of 1000 bytes go out, the next call starts at byte
        // 600 with 400 left.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.data() + done, got - done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put < 0) {
                return errno;
            }
            done += put;
        }
        offset += got;
    }
    return 0;
}

} // namespace

int copyFileData(int from, int to, off_t size) {
    off_t offset = 0;
    while (offset < size) {
        const ssize_t copied = ::copy_file_range(from, &offset, to, nullptr,
                                                 static_cast<std::size_t>(size - offset), 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied == 0) {
            // The end of the file before its size: it was cut while being copied.
            return EIO;
        }
        if (copied < 0) {
            // With these errors the buffer takes over; any other ends the copy. offset already
            // counts what the kernel copied, so nothing is written twice.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
                return errno;
            }
            return copyThroughBuffer(from, to, offset, size);
        }
    }
    return 0;
}

handle::FileDescriptor openFile(const fs::path& path, int flags, unsigned mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throwFileError("cannot open file", path);
    }
    return handle::FileDescriptor(fd);
}

void copyFileContents(const fs::path& source, const fs::path& target) {
    const auto fail = [&](int error) {
        throw fs::filesystem_error("cannot copy file", source, target,
                                   std::error_code(error, std::generic_category()));
    };
    const handle::FileDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!from || ::fstat(from.get(), &status) != 0) {
        fail(errno);
    }
    // Tested before the target is opened, as O_TRUNC would empty it even for a source that is then
    // refused.
    if (!S_ISREG(status.st_mode)) {
        fail(EINVAL);
    }
    handle::FileDescriptor to(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!to) {
        fail(errno);
    }
    if (const int error = copyFileData(from.get(), to.get(), status.st_size); error != 0) {
        fail(error);
    }
    // A failed close can be the first report of a lost write.
    if (to.close() != 0) {
        fail(errno);
    }
}

} // namespace quellrec::app
