#include "app/file_copy.h"

#include "app/file_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quellrec::app {

namespace fs = std::filesystem;

namespace {

// The copy gets the working file's permission bits, as a copy does, and the group may write
// it too, so that whoever collects the files can remove them.
void addGroupWrite(const FileDescriptor& file, mode_t sourceMode, const fs::path& path) {
    if (::fchmod(file.get(), (sourceMode & 07777) | S_IWGRP) != 0) {
        throwFileError("cannot set permissions", path);
    }
}

// Reads and writes through a buffer, for file systems the kernel cannot copy between.
void copyThroughBuffer(const FileDescriptor& from, const FileDescriptor& to, off_t offset,
                       const fs::path& path) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::pread(from.get(), buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throwFileError("cannot read file to copy", path);
        }
        if (got == 0) {
            return;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to.get(), buffer.data() + done, got - done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put < 0) {
                throwFileError("cannot write file", path);
            }
            done += put;
        }
        offset += got;
    }
}

// Copies the source's `size` bytes from its start to the target's current end; the kernel
// moves the bytes where it can. Knowing the size saves the call that would find the end.
void copyData(const FileDescriptor& from, const FileDescriptor& to, off_t size,
              const fs::path& path) {
    off_t offset = 0;
    while (offset < size) {
        const ssize_t copied = ::copy_file_range(from.get(), &offset, to.get(), nullptr,
                                                 static_cast<std::size_t>(size - offset), 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied == 0) {
            return;
        }
        if (copied < 0) {
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
                throwFileError("cannot copy file", path);
            }
            copyThroughBuffer(from, to, offset, path);
            return;
        }
    }
}

} // namespace

FileDescriptor openFile(const fs::path& path, int flags, unsigned mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throwFileError("cannot open file", path);
    }
    return FileDescriptor(fd);
}

void copyRegularFile(const fs::path& source, const fs::path& target, CopyPermissions permissions,
                     CopySync sync) {
    const FileDescriptor from = openFile(source, O_RDONLY);
    struct stat sourceStatus {};
    if (::fstat(from.get(), &sourceStatus) != 0) {
        throwFileError("cannot read file status", source);
    }
    if (!S_ISREG(sourceStatus.st_mode)) {
        throwFileError("cannot copy file: not a regular file", source, EINVAL);
    }
    FileDescriptor to = permissions == CopyPermissions::sourceAndGroupWrite
                            ? openFile(target, O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR)
                            : openFile(target, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (permissions == CopyPermissions::sourceAndGroupWrite) {
        addGroupWrite(to, sourceStatus.st_mode, target);
    }
    copyData(from, to, sourceStatus.st_size, target);
    if (sync == CopySync::toDevice && ::fsync(to.get()) != 0) {
        throwFileError("cannot sync file", target);
    }
    // A failed close can be the first report of a lost write.
    if (to.close() != 0) {
        throwFileError("cannot close file", target);
    }
}

} // namespace quellrec::app
