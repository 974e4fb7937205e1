#include "app/run_lock.h"

#include "app/file_error.h"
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

// Read only, never the controlling terminal, and O_NONBLOCK: a FIFO must not hold the start-up.
constexpr int readFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Only a regular file is locked: anything else (a device such as /dev/null, which several
// loggers may share, a directory) is closed again.
handle::FileDescriptor regularOnly(handle::FileDescriptor fd) {
    struct stat status {};
    if (fd && (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))) {
        return handle::FileDescriptor();
    }
    return fd;
}

// The status file: an existing one is opened, also through a link (read only, so nothing of it
// changes); a missing one is made here only where nothing is at its name, never through a link.
handle::FileDescriptor openStatusFile(const std::string& path, RunLock::Making making) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        handle::FileDescriptor fd(::open(path.c_str(), readFlags));
        if (fd || errno != ENOENT || making == RunLock::Making::nothing) {
            return regularOnly(std::move(fd));
        }
        fd.reset(::open(path.c_str(), readFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
        // EEXIST: another made it meanwhile (open that one), or a link that leads nowhere.
        if (fd || errno != EEXIST) {
            return regularOnly(std::move(fd));
        }
    }
    return handle::FileDescriptor();
}

handle::FileDescriptor openDirectory(const std::string& path) {
    return handle::FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

RunLock::RunLock(const RunFiles& files, Making making) {
    handle::FileDescriptor destination = openDirectory(files.destination);
    if (destination) {
        destination_.reset(::fcntl(destination.get(), F_DUPFD_CLOEXEC, 0));
    }
    take(RunFile::destination, files.destination, std::move(destination));

    // The lock file is never followed: as root, a link planted at its name would otherwise
    // make the logger create or open a file anywhere.
    lockFile_ = lockFileOf(files.workingCopy);
    handle::FileDescriptor lock(
        ::open(lockFile_.c_str(),
               readFlags | O_NOFOLLOW | (making == Making::missingFiles ? O_CREAT : 0), 0644));
    lockFileIsALink_ = !lock && errno == ELOOP;
    lock = regularOnly(std::move(lock));
    struct stat status {};
    if (lock && ::fstat(lock.get(), &status) == 0 &&
        take(RunFile::workingCopy, files.workingCopy, std::move(lock))) {
        lockHeld_ = true;
        lockDevice_ = status.st_dev;
        lockInode_ = status.st_ino;
    }
    // Another logger's status file given as this one's working copy.
    takeIfThere(RunFile::workingCopy, files.workingCopy, files.workingCopy);

    take(RunFile::statusFile, files.statusFile, openStatusFile(files.statusFile, making));
    // Another logger's working copy given as this one's status file.
    takeIfThere(RunFile::statusFile, files.statusFile, lockFileOf(files.statusFile));
}

void RunLock::takeIfThere(RunFile file, const std::string& path, const std::string& candidate) {
    // Looked at before it is opened: opening a device can do something of its own.
    struct stat status {};
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        take(file, path, regularOnly(handle::FileDescriptor(::open(candidate.c_str(), readFlags))));
    }
}

bool RunLock::take(RunFile file, const std::string& path, handle::FileDescriptor opened) {
    struct stat status {};
    if (!opened || ::fstat(opened.get(), &status) != 0) {
        return false;
    }
    // Two of this run's own files that are one file take one lock: a second flock on another
    // descriptor would conflict with the first even in this process.
    for (const handle::FileDescriptor& held : held_) {
        struct stat other {};
        if (::fstat(held.get(), &other) == 0 && other.st_dev == status.st_dev &&
            other.st_ino == status.st_ino) {
            return false;
        }
    }
    if (::flock(opened.get(), LOCK_EX | LOCK_NB) == 0) {
        held_.push_back(std::move(opened));
        return true;
    }
    if (errno == EWOULDBLOCK) {
        // One line per file of the run, whichever of its names another logger holds.
        if (std::none_of(inUse_.begin(), inUse_.end(),
                         [file](const FileInUse& inUse) { return inUse.file == file; })) {
            inUse_.push_back({file, path, flockHolder(status.st_dev, status.st_ino).value_or(0)});
        }
    } else {
        // A file system without flock: the run goes on as it would without the lock.
        std::cerr << "cannot lock the " << nameOf(file) << " " << path << ": "
                  << std::strerror(errno) << "; a second logger on it would not be noticed\n";
    }
    return false;
}

void RunLock::throwIfInUse() const {
    if (!inUse_.empty()) {
        throw FilesInUseError(inUse_);
    }
}

void RunLock::throwIfLockFileIsALink() const {
    if (lockFileIsALink_) {
        throwFileError("the working copy's lock file is a symbolic link, which is never followed",
                       lockFile_, ELOOP);
    }
}

void RunLock::checkWorkingCopyLock() const {
    if (!lockHeld_) {
        return; // it could not be made: nothing to keep
    }
    // One look at the path per store (an lstat). A newcomer always takes this lock before it
    // touches the working copy, so while the path names the locked file no one else writes it.
    static constexpr const char* lost = "the working copy's lock file was removed or replaced";
    struct stat status {};
    if (::lstat(lockFile_.c_str(), &status) != 0) {
        throwFileError(lost, lockFile_);
    }
    if (status.st_dev != lockDevice_ || status.st_ino != lockInode_) {
        throwFileError(lost, lockFile_, ESTALE);
    }
}

handle::FileDescriptor RunLock::takeDestination() {
    return std::move(destination_);
}

} // namespace quellrec::app
