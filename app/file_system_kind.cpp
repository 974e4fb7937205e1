#include "app/file_system_kind.h"

#include "app/file_error.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <cerrno>
#include <system_error>

namespace quellrec::app {

namespace fs = std::filesystem;

PermissionSupport permissionSupportOf(std::uint32_t fileSystemType) {
    switch (fileSystemType) {
    case MSDOS_SUPER_MAGIC: // the kernel's msdos and vfat
    case EXFAT_SUPER_MAGIC:
    // Every file system in user space (fusefat, exfat-fuse, ntfs-3g, sshfs, ...) reports this
    // one type, so whether its driver implements mode changes cannot be told from here.
    case FUSE_SUPER_MAGIC:
        return PermissionSupport::notHeld;
    default:
        return PermissionSupport::held;
    }
}

PermissionSupport permissionSupportAt(const fs::path& directory) {
    struct statfs info {};
    if (::statfs(directory.c_str(), &info) != 0) {
        throwFileError("cannot query file system", directory);
    }
    // f_type is a signed word whose width differs between 32- and 64-bit hosts; the magic
    // numbers are 32-bit.
    return permissionSupportOf(static_cast<std::uint32_t>(info.f_type));
}

} // namespace quellrec::app
