/*
 * Checks the four paths of a run for a combination that would overwrite or replace a file the user
 * still needs. Each existing path is reduced by stat to a device and inode, so links and spellings
 * compare equal; paths with no file yet are matched by parent directory and name. findPathClash
 * runs its checks in a fixed order and returns the first hit, with a message and whether the
 * status file may still take the record. It keeps no state between calls.
 */
#include "app/path_clash.h"

#include "lsf/measurement_name.h"

#include <sys/stat.h>

#include <filesystem>

namespace quellrec::app {

namespace fs = std::filesystem;

namespace {

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

// The file a path names, following links; none when there is none.
std::optional<FileId> fileAt(const fs::path& path, mode_t* type = nullptr) {
    struct stat status {};
    // A failed stat of whatever cause, say a directory that may not be searched, counts as no
    // file.
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    if (type) {
        *type = status.st_mode & S_IFMT;
    }
    return FileId{status.st_dev, status.st_ino};
}

fs::path directoryOf(const fs::path& path) {
    const fs::path parent = path.parent_path();
    // A bare name such as tmp.lsf has an empty parent, which stat would refuse, so the current
    // directory stands in.
    return parent.empty() ? fs::path(".") : parent;
}

// One file: both exist and are one, or neither exists yet and both name one entry of one
// directory.
bool sameFile(const fs::path& a, const fs::path& b) {
    const auto first = fileAt(a);
    const auto second = fileAt(b);
    // When just one of the two exists, a filled optional is compared with an empty one, which is
    // unequal.
    if (first || second) {
        return first == second;
    }
    const auto directory = fileAt(directoryOf(a));
    // The first test matters: two missing directories give two empty optionals, which would
    // compare equal.
    return directory && directory == fileAt(directoryOf(b)) && a.filename() == b.filename();
}

// A name of the destination's ring: an entry of that directory in the measurement name pattern.
bool isMeasurementOf(const fs::path& path, const fs::path& destination) {
    if (!lsf::isMeasurementFileName(path.filename().string())) {
        return false;
    }
    const auto directory = fileAt(directoryOf(path));
    return directory && directory == fileAt(destination);
}

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string mend(const char* option) {
    return std::string("; give the ") + option + " another path";
}

} // namespace

std::string workingCopyIsSettingsMessage(const std::string& workingCopy,
                                         const std::string& settings) {
    return "the working copy " + quoted(workingCopy) + " is the settings file " + quoted(settings) +
           mend("working copy (--tmpfile)");
}

std::optional<PathClash> findPathClash(const std::string& settings, const std::string& workingCopy,
                                       const std::string& statusFile,
                                       const std::string& destination) {
    const std::string status = "the status file " + quoted(statusFile);
    const std::string working = "the working copy " + quoted(workingCopy);
    const std::string statusMend = mend("status file (--logfile)");
    const std::string workingMend = mend("working copy (--tmpfile)");
    const std::string inDestination =
        " names a measurement file in the destination directory " + quoted(destination);

    // This comes first because a record written now would land in the settings file. With all
    // three paths the same, this case therefore wins and the flag is false.
    if (sameFile(statusFile, settings)) {
        return PathClash{status + " is the settings file " + quoted(settings) + statusMend, false};
    }
    // The status file is already known to differ from the settings file, and so from a working
    // copy that is the same file.
    if (sameFile(workingCopy, settings)) {
        return PathClash{workingCopyIsSettingsMessage(workingCopy, settings), true};
    }
    if (sameFile(statusFile, workingCopy)) {
        return PathClash{status + " is the working copy " + quoted(workingCopy) + statusMend,
                         false};
    }
    if (isMeasurementOf(statusFile, destination)) {
        return PathClash{status + inDestination + statusMend, false};
    }
    if (isMeasurementOf(workingCopy, destination)) {
        return PathClash{working + inDestination + workingMend, true};
    }
    mode_t type = 0;
    // A missing working copy passes, and so does a link to a regular file, since stat reports the
    // target's type.
    if (fileAt(workingCopy, &type) && type != S_IFREG) {
        return PathClash{working + " is not a regular file" + workingMend, true};
    }
    return std::nullopt;
}

} // namespace quellrec::app
