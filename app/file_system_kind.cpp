#include "app/file_system_kind.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <cerrno>

namespace quellrec::app {

PermissionSupport permissionSupportOf(std::uint32_t fileSystemType) {
    switch (fileSystemType) {
    case MSDOS_SUPER_MAGIC: // the kernel's msdos and vfat
    case EXFAT_SUPER_MAGIC:
        return PermissionSupport::notHeld;
    case FUSE_SUPER_MAGIC:
        return PermissionSupport::untried;
    default:
        return PermissionSupport::held;
    }
}

namespace {

// f_type is a signed word whose width differs between 32- and 64-bit hosts; the magic numbers
// are 32-bit.
std::uint32_t typeOf(const struct statfs& info) {
    return static_cast<std::uint32_t>(info.f_type);
}

} // namespace

std::optional<PermissionSupport> permissionSupportAt(const std::filesystem::path& directory) {
    struct statfs info {};
    if (::statfs(directory.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return permissionSupportOf(typeOf(info));
}

std::optional<PermissionSupport> permissionSupportOfOpenFile(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) {
        return std::nullopt;
    }
    return permissionSupportOf(typeOf(info));
}

bool isModeChangeUnsupported(int error) {
    return error == ENOSYS || error == EOPNOTSUPP;
}

} // namespace quellrec::app
