#pragma once

#include <optional>
#include <string>

namespace quellrec::app {

// A command line whose paths would make the run destroy a file of the user's before it measures
// anything: the status file or the working copy given as the settings file, as each other, or as
// a measurement name in the destination directory (the status file would write its record over
// it, the working copy would be removed and replaced by a copy), or a working copy that exists
// and is not a regular file (a directory, a device node, a FIFO or a socket, which the start
// would remove and replace). Files are compared as files, however their paths are spelled, and
// a file that does not exist yet by the directory and name its path gives.
struct PathClash {
    // One line naming the paths, and how to mend it.
    std::string message;
    // Whether the failure's record may be written into the status file, which is not one of
    // the paths that clash.
    bool statusFileWritable = false;
};

// None when the paths can serve a run. Only looks: nothing is made or changed.
std::optional<PathClash> findPathClash(const std::string& settings, const std::string& workingCopy,
                                       const std::string& statusFile,
                                       const std::string& destination);

// The message of a working copy that is the settings file, which loadSettings refuses too.
std::string workingCopyIsSettingsMessage(const std::string& workingCopy,
                                         const std::string& settings);

} // namespace quellrec::app
