#pragma once

// A directory mounted again elsewhere through bindfs, a file system in user space that keeps
// every file's owner and mode (unlike fusefat): the logger meets a FUSE destination on which
// mode changes work. Where bindfs or /dev/fuse is missing, problem() says why and the test
// skips.

#include "tests/removable/support/fuse_driver.h"

#include <filesystem>
#include <string>

namespace quellrec::removable {

class BindMount {
public:
    // Mounts `source` on `mountPoint` (both made if missing).
    BindMount(const std::filesystem::path& source, const std::filesystem::path& mountPoint);

    // Empty when mounted; else why it is not.
    const std::string& problem() const { return problem_.empty() ? driver_.problem() : problem_; }

private:
    std::string problem_;
    FuseDriver driver_;
};

} // namespace quellrec::removable
