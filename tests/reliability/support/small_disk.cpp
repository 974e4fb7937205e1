/*
 * Gives a directory a limited size by a tmpfs, a FAT image or a faked space query, set up in the
 * constructor and undone with the object. A failed mount or an absent fake only fills problem_, so
 * callers must read problem() before using the directory.
 */
#include "tests/reliability/support/small_disk.h"

#include "tests/removable/support/fat_volume.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace quellrec::reliability {

TmpfsDisk::TmpfsDisk(fs::path directory, std::uint64_t capacity)
    : directory_(std::move(directory)) {
    fs::create_directories(directory_);
    const std::string options = "size=" + std::to_string(capacity);
    mounted_ = ::mount("tmpfs", directory_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) {
        problem_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
}

TmpfsDisk::~TmpfsDisk() {
    // Without this check a failed mount would end in detaching whatever else is mounted there.
    // MNT_DETACH works even while files are still open.
    if (mounted_) {
        ::umount2(directory_.c_str(), MNT_DETACH);
    }
}

FatDisk::FatDisk(const fs::path& directory, std::uint64_t capacity)
    : volume_(std::make_unique<removable::FatVolume>(directory.string() + ".img", directory,
                                                     capacity)) {
    problem_ = volume_->problem();
}

// Defined here because the header only forward-declares FatVolume, and unique_ptr needs the full
// type to delete it.
FatDisk::~FatDisk() = default;

FakeSpaceDisk::FakeSpaceDisk(const fs::path& directory, std::uint64_t capacity,
                             std::uint64_t reserved) {
    fs::create_directories(directory);
    const std::string value = directory.string() + ":" + std::to_string(capacity);
    // These variables are process-wide: a second live object would overwrite them, and the first
    // one destroyed removes them for both.
    if (::setenv("QUELLREC_FAKE_DISK", value.c_str(), 1) != 0 ||
        ::setenv("QUELLREC_FAKE_DISK_RESERVED", std::to_string(reserved).c_str(), 1) != 0) {
        throw std::system_error(errno, std::generic_category(), "setenv QUELLREC_FAKE_DISK");
    }
    // Without the preload the directory shows the real disk's capacity.
    if (fs::space(directory).capacity != capacity / 4096 * 4096) {
        // The capacity is compared in whole 4096-byte blocks: 10000 must read back as 8192.
        problem_ = "the fake space query is not preloaded (run the test through "
                   "tests/reliability/support/run_with_fake_disk_space.sh)";
    }
}

FakeSpaceDisk::~FakeSpaceDisk() {
    ::unsetenv("QUELLREC_FAKE_DISK");
    ::unsetenv("QUELLREC_FAKE_DISK_RESERVED");
}

} // namespace quellrec::reliability
