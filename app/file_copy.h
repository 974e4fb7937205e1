#pragma once

#include "handle/file_descriptor.h"

#include <sys/types.h>

#include <filesystem>

namespace quellrec::app {

// Opens `path` (retrying an interrupted open, close-on-exec). Throws
// std::filesystem::filesystem_error naming the path.
handle::FileDescriptor openFile(const std::filesystem::path& path, int flags, unsigned mode = 0);

// Copies the first `size` bytes of `from` to the current end of `to`; the kernel moves the
// bytes where it can, else they go through a buffer. Returns 0, or the error number of the
// call that failed: EIO when `from` ends before `size` bytes (it shrank since its size was
// taken), so a copy cut short is never taken for a whole one.
int copyFileData(int from, int to, off_t size);

// The data of the regular file `source` into `target` (made with the file system's default
// mode, or emptied), without a mode of its own: for file systems that keep none. Throws
// std::filesystem::filesystem_error "cannot copy file" naming both paths, the error number
// that of the call that failed, as std::filesystem::copy_file would.
void copyFileContents(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace quellrec::app
