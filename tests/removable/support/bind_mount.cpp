/*
 * Mounts one directory on another through bindfs, unless fuseProblem() already gives a reason not
 * to.
 */
#include "tests/removable/support/bind_mount.h"

namespace fs = std::filesystem;

namespace quellrec::removable {

BindMount::BindMount(const fs::path& source, const fs::path& mountPoint)
    : problem_(fuseProblem("bindfs")) {
    if (!problem_.empty()) {
        return;
    }
    fs::create_directories(source);
    fs::create_directories(mountPoint);
    // -f keeps bindfs in the foreground instead of letting it detach.
    driver_.mount({"bindfs", "-f", source.string(), mountPoint.string()}, mountPoint,
                  mountPoint.string() + ".driver.log");
}

} // namespace quellrec::removable
