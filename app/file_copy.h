#pragma once

#include "app/file_descriptor.h"

#include <filesystem>

namespace quellrec::app {

// Opens `path` (retrying an interrupted open, close-on-exec). Throws
// std::filesystem::filesystem_error naming the path.
FileDescriptor openFile(const std::filesystem::path& path, int flags, unsigned mode = 0);

enum class CopyPermissions {
    // The source's permission bits, and the group may write the copy too.
    sourceAndGroupWrite,
    // Only what the file system gives a new file: on FAT and exFAT the mount's uid, gid and
    // umask stand for every file, and a mode change would only be refused.
    fileSystemDefault,
};

enum class CopySync { none, toDevice };

// Copies the regular file `source` to `target` (created or emptied) through one descriptor:
// permissions, data (moved by the kernel where it can), optionally a sync of the data to the
// device, and a close whose result is checked, since a failed close can be the first report
// of a lost write. Throws std::filesystem::filesystem_error.
void copyRegularFile(const std::filesystem::path& source, const std::filesystem::path& target,
                     CopyPermissions permissions, CopySync sync);

} // namespace quellrec::app
