#pragma once

#include <cstdint>
#include <filesystem>

namespace quellrec::app {

// Whether a file system keeps Unix permission bits for each file. FAT and exFAT have no
// place for them (the mount's uid, gid and umask stand in for every file), and a file system
// in user space may not implement mode changes at all: there the standard copy's carried-over
// mode and an added group write are refused although the data are stored without fault.
enum class PermissionSupport {
    held,
    notHeld,
};

// From the file system type that statfs reports (f_type).
PermissionSupport permissionSupportOf(std::uint32_t fileSystemType);

// Of the file system that holds `directory`. Throws std::filesystem::filesystem_error when
// statfs fails.
PermissionSupport permissionSupportAt(const std::filesystem::path& directory);

} // namespace quellrec::app
