#pragma once

#include "app/file_descriptor.h"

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
    // Locks what it can and notes what another process holds (throwIfInUse tells). A file
    // that cannot be opened is left unlocked: the run's own step for it reports the fault, as
    // without the lock. A working copy is removed and made again at every start and a flush
    // may replace it, so its lock is a file of its own beside it (lockFileOf) that stays; a
    // status file that does not exist yet is made, empty, as its first record would make it.
    explicit RunLock(const RunFiles& files);

    // Throws FilesInUseError when another process holds any of the files.
    void throwIfInUse() const;

    static std::string lockFileOf(const std::string& workingCopy) { return workingCopy + ".lock"; }

private:
    // Closing a held descriptor frees its lock.
    void take(RunFile file, const std::string& path, FileDescriptor opened);

    std::vector<FileDescriptor> held_;
    std::vector<FileInUse> inUse_;
};

} // namespace quellrec::app
