#pragma once

// A FAT32 volume for the logger's destination, as a USB stick or an SD card would be: an image
// file made with mkfs.vfat and mounted with fusefat (a FAT driver in user space), which needs
// /dev/fuse and the right to mount. Where either is missing, problem() says why and the test
// skips.

#include "tests/removable/support/fuse_driver.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quellrec::removable {

class FatVolume {
public:
    // Makes a FAT32 image of `size` bytes (sparse, 4 KiB clusters) at `image` and mounts it on
    // `mountPoint`, which is made if missing; `prepare`, if given, gets the image in between.
    FatVolume(std::filesystem::path image, std::filesystem::path mountPoint, std::uint64_t size,
              const std::function<void(const std::filesystem::path&)>& prepare = {});

    // Empty when mounted; else why it is not.
    const std::string& problem() const { return problem_.empty() ? driver_.problem() : problem_; }
    const std::filesystem::path& mountPoint() const { return mountPoint_; }
    bool mounted() const { return driver_.mounted(); }

    // Takes the volume away at once, the way a pulled stick vanishes: the mount is detached
    // while files may be in use, and the driver ends when the last one is closed.
    void pull();
    // Mounts the image again (after pull()); problem() tells how that went.
    void mountAgain();

private:
    void mount();

    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    std::string problem_; // of making the image
    FuseDriver driver_;
};

} // namespace quellrec::removable
