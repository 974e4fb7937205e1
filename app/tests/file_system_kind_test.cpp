#include "app/file_system_kind.h"

#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <linux/magic.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using namespace quellrec::app;

struct KindCase {
    const char* name;
    std::uint32_t type;
    PermissionSupport expected;
};

// FAT, exFAT and user-space file systems keep no mode; the usual Linux file systems do.
TEST(FileSystemKind, TypesWithoutUnixPermissions) {
    const KindCase cases[] = {
        {"msdos/vfat", MSDOS_SUPER_MAGIC, PermissionSupport::notHeld},
        {"exfat", EXFAT_SUPER_MAGIC, PermissionSupport::notHeld},
        {"fuse/fuseblk", FUSE_SUPER_MAGIC, PermissionSupport::notHeld},
        {"ext4", EXT4_SUPER_MAGIC, PermissionSupport::held},
        {"tmpfs", TMPFS_MAGIC, PermissionSupport::held},
        {"btrfs", BTRFS_SUPER_MAGIC, PermissionSupport::held},
        {"xfs", XFS_SUPER_MAGIC, PermissionSupport::held},
        {"f2fs", F2FS_SUPER_MAGIC, PermissionSupport::held},
        {"nfs", NFS_SUPER_MAGIC, PermissionSupport::held},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(permissionSupportOf(c.type), c.expected) << c.name;
    }
}

// The test's own temporary directory is on a Linux file system (ext4 or tmpfs here).
TEST(FileSystemKind, ADirectoryOfTheBuildMachineHoldsPermissions) {
    quellrec::testsupport::TempDir dir;
    EXPECT_EQ(permissionSupportAt(dir.path()), PermissionSupport::held);
}

TEST(FileSystemKind, AMissingDirectoryIsAFileSystemError) {
    quellrec::testsupport::TempDir dir;
    try {
        permissionSupportAt(dir.file("missing"));
        FAIL() << "no error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_EQ(error.path1(), dir.file("missing"));
    }
}

} // namespace
