/*
 * Looks up the core library's file query by name at run time and turns its answer into a
 * FlushedFile or none.
 */
#include "app/flushed_file.h"

#include <dlfcn.h>

namespace quellrec::app {

FlushedFileFunction findFlushedFileFunction() {
    return reinterpret_cast<FlushedFileFunction>(
        ::dlsym(RTLD_DEFAULT, "lumvex_core_riff_object_get_file"));
}

std::optional<FlushedFile> flushedFile(FlushedFileFunction function,
                                       lumvex_core_riff_object object) {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;
    // The null test comes first, so a missing function is never called.
    if (function == nullptr || function(object, &fd, &size, &mode) != 0 || fd < 0) {
        return std::nullopt;
    }
    return FlushedFile{fd, static_cast<off_t>(size), static_cast<mode_t>(mode)};
}

} // namespace quellrec::app
