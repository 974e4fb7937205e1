#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quellrec::app {

// Whether a file system keeps Unix permission bits for each file. FAT and exFAT have no place
// for them (the mount's uid, gid and umask stand in for every file) and refuse a mode change, so
// there the permission steps of a copy are left out at once. Every file system in user space
// reports one type, FUSE, whatever it is underneath: some keep modes (bindfs, sshfs), some do
// not implement mode changes at all (fusefat), so there the first mode change tells.
enum class PermissionSupport {
    held,
    notHeld,
    // Held unless a mode change fails as not implemented (ENOSYS, EOPNOTSUPP).
    untried,
};

// From the file system type that statfs reports (f_type).
PermissionSupport permissionSupportOf(std::uint32_t fileSystemType);

// Of the file system that holds `directory`, or the open file or directory `fd`; none when
// the file system cannot be asked (errno tells why).
std::optional<PermissionSupport> permissionSupportAt(const std::filesystem::path& directory);
std::optional<PermissionSupport> permissionSupportOfOpenFile(int fd);

// True for the errors of a mode change that the file system does not implement: there a copy
// goes on without the mode, as on FAT. Any other error of a mode change is a failure.
bool isModeChangeUnsupported(int error);

} // namespace quellrec::app
