#pragma once

#include "handle/file_descriptor.h"

// One logger per set of files. Before a run changes anything it takes an exclusive flock(2)
// lock on each file it will write, and keeps them to its end. The locks belong to open
// descriptors, so they go with the process however it ends (a kill -9 included): there is no
// stale lock to clear before a restart. Files are compared as files (device and inode), so
// every spelling of one path, a symbolic link or a hard link to it, meets the same lock.

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quellrec::app {

// The files one run writes, as the command line names them.
struct RunFiles {
    std::string workingCopy;
    std::string destination;
    std::string statusFile;
};

enum class RunFile { workingCopy, destination, statusFile };

// A file of the run that another process holds.
struct FileInUse {
    RunFile file;
    std::string path; // as the command line names it
    pid_t holder;     // 0 when the system does not tell
};

// "destination directory ./data is in use by process 4242", or "... by another process".
std::string describe(const FileInUse& file);

// A run refused because another process holds some of its files.
class FilesInUseError : public std::runtime_error {
public:
    explicit FilesInUseError(std::vector<FileInUse> files);
    const std::vector<FileInUse>& files() const { return files_; }
    bool includes(RunFile file) const;

private:
    std::vector<FileInUse> files_;
};

class RunLock {
public:
    // Whether the lock may make the files it locks when they are missing. A run that is
    // refused anyway makes nothing.
    enum class Making { missingFiles, nothing };

    // Locks what it can and notes what another process holds (throwIfInUse tells). A file
    // that cannot be opened is left unlocked: the run's own step for it reports the fault, as
    // without the lock. A working copy is removed and made again at every start and a flush
    // may replace it, so its lock is a file of its own beside it (lockFileOf) that stays; a
    // status file that does not exist yet is made, empty, as its first record would make it.
    // Neither is ever made through a symbolic link: a link planted at either name cannot make
    // the logger create a file elsewhere.
    //
    // Another running logger's files are met in either role: a status file that is another
    // logger's working copy (its lock file is held) and a working copy that is another logger's
    // status file (it is held itself) are in use as well.
    explicit RunLock(const RunFiles& files, Making making = Making::missingFiles);

    // Throws FilesInUseError when another process holds any of the files.
    void throwIfInUse() const;

    // Throws std::filesystem::filesystem_error (ELOOP) when the working copy's lock file is a
    // symbolic link: it is never followed, so the run cannot hold its lock.
    void throwIfLockFileIsALink() const;

    // Throws std::filesystem::filesystem_error when the lock file's path no longer names the
    // file this run locked: it was removed or replaced, and another logger could lock the new
    // one and share the working copy. For each store, before the working copy is written.
    void checkWorkingCopyLock() const;

    // The destination directory as opened and locked here, for every later step in it (a
    // descriptor of its own that shares the lock); not open when the directory could not be
    // opened. Once.
    handle::FileDescriptor takeDestination();

    static std::string lockFileOf(const std::string& workingCopy) { return workingCopy + ".lock"; }

private:
    // Closing a held descriptor frees its lock. True when `opened` is held now.
    bool take(RunFile file, const std::string& path, handle::FileDescriptor opened);
    // Locks `candidate`, when it is an existing regular file, as one of `file`'s.
    void takeIfThere(RunFile file, const std::string& path, const std::string& candidate);

    std::vector<handle::FileDescriptor> held_;
    std::vector<FileInUse> inUse_;
    handle::FileDescriptor destination_;
    std::string lockFile_;
    bool lockHeld_ = false;
    dev_t lockDevice_ = 0;
    ino_t lockInode_ = 0;
    bool lockFileIsALink_ = false;
};

} // namespace quellrec::app
