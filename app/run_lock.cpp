#include "app/run_lock.h"

#include "app/lock_holder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellrec::app {

namespace {

const char* nameOf(RunFile file) {
    switch (file) {
    case RunFile::workingCopy:
        return "working copy";
    case RunFile::destination:
        return "destination directory";
    case RunFile::statusFile:
        return "status file";
    }
    return "file";
}

std::string joined(const std::vector<FileInUse>& files) {
    std::string text;
    for (const FileInUse& file : files) {
        text += (text.empty() ? "" : "; ") + describe(file);
    }
    return text;
}

// A regular file, made when it does not exist; -1 for anything else (a missing directory, a
// device such as /dev/null, which several loggers may share, a directory). O_NONBLOCK: a FIFO
// must not hold the start-up.
int openRegularFile(const std::string& path, mode_t mode) {
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int openDirectory(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

std::string describe(const FileInUse& file) {
    return std::string(nameOf(file.file)) + " " + file.path + " is in use by " +
           (file.holder > 0 ? "process " + std::to_string(file.holder) : "another process");
}

FilesInUseError::FilesInUseError(std::vector<FileInUse> files)
    : std::runtime_error(joined(files)), files_(std::move(files)) {}

bool FilesInUseError::includes(RunFile file) const {
    return std::any_of(files_.begin(), files_.end(),
                       [file](const FileInUse& inUse) { return inUse.file == file; });
}

RunLock::RunLock(const RunFiles& files) {
    take(RunFile::destination, files.destination, FileDescriptor(openDirectory(files.destination)));
    take(RunFile::workingCopy, files.workingCopy,
         FileDescriptor(openRegularFile(lockFileOf(files.workingCopy), 0644)));
    // The mode a status record's own creation gives (0666 less the umask).
    take(RunFile::statusFile, files.statusFile,
         FileDescriptor(openRegularFile(files.statusFile, 0666)));
}

void RunLock::take(RunFile file, const std::string& path, FileDescriptor opened) {
    struct stat status {};
    if (opened.get() < 0 || ::fstat(opened.get(), &status) != 0) {
        return;
    }
    // Two of this run's own files that are one file take one lock: a second flock on another
    // descriptor would conflict with the first even in this process.
    for (const FileDescriptor& held : held_) {
        struct stat other {};
        if (::fstat(held.get(), &other) == 0 && other.st_dev == status.st_dev &&
            other.st_ino == status.st_ino) {
            return;
        }
    }
    if (::flock(opened.get(), LOCK_EX | LOCK_NB) == 0) {
        held_.push_back(std::move(opened));
    } else if (errno == EWOULDBLOCK) {
        inUse_.push_back({file, path, flockHolder(status.st_dev, status.st_ino).value_or(0)});
    } else {
        // A file system without flock: the run goes on as it would without the lock.
        std::cerr << "cannot lock the " << nameOf(file) << " " << path << ": "
                  << std::strerror(errno) << "; a second logger on it would not be noticed\n";
    }
}

void RunLock::throwIfInUse() const {
    if (!inUse_.empty()) {
        throw FilesInUseError(inUse_);
    }
}

} // namespace quellrec::app
