#include "app/file_system_kind.h"

#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <linux/magic.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using namespace quellrec::app;

struct KindCase {
    const char* name;
    std::uint32_t type;
    PermissionSupport expected;
};

// FAT and exFAT keep no mode; the usual Linux file systems do; a file system in user space is
// known only once a mode change was tried.
TEST(FileSystemKind, TypesWithoutUnixPermissions) {
    const KindCase cases[] = {
        {"msdos/vfat", MSDOS_SUPER_MAGIC, PermissionSupport::notHeld},
        {"exfat", EXFAT_SUPER_MAGIC, PermissionSupport::notHeld},
        {"fuse/fuseblk", FUSE_SUPER_MAGIC, PermissionSupport::untried},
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

TEST(FileSystemKind, AMissingDirectoryHasNone) {
    quellrec::testsupport::TempDir dir;
    errno = 0;
    EXPECT_EQ(permissionSupportAt(dir.file("missing")), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
}

TEST(FileSystemKind, OnlyANotImplementedModeChangeMeansNoModes) {
    EXPECT_TRUE(isModeChangeUnsupported(ENOSYS));
    EXPECT_TRUE(isModeChangeUnsupported(EOPNOTSUPP));
    for (int error : {EPERM, EACCES, EROFS, EIO, ENOSPC}) {
        EXPECT_FALSE(isModeChangeUnsupported(error)) << error;
    }
}

} // namespace
