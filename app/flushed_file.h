#pragma once

#include <lumvex/core_riff.h>

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace quellrec::app {

// The working copy as the core library's last flush left it at its path, in the descriptor the
// library holds it open with. A copy taken from it needs no look-up of the path, no open, fstat
// and close of its own (1.5 us of a 22 us cycle on tmpfs), and it can never copy a file that no
// longer holds the tree: the library itself replaces the file (and so its descriptor) when a
// flush cannot write in place, and a descriptor kept by the store would go stale then.
struct FlushedFile {
    int fd;      // the library's: never closed here, and read only at offsets
    off_t size;  // the tree's size, which the file had after the flush
    mode_t mode; // as the flush found it
};

// The function of this project's core library that tells that file
// (lumvex_core_riff_object_get_file, lumvex/core_riff_extensions.h). The maker's library has none,
// so it is looked up at run time, and where it is missing the store opens the working copy by
// its name.
using FlushedFileFunction = int (*)(lumvex_core_riff_object, int*, std::uint64_t*, std::uint32_t*);

// The function as the loaded core library offers it, or null.
FlushedFileFunction findFlushedFileFunction();

// The object's file through `function`; none where `function` is null or names none.
std::optional<FlushedFile> flushedFile(FlushedFileFunction function,
                                       lumvex_core_riff_object object);

} // namespace quellrec::app
