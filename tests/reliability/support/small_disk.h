#pragma once

// A destination on a small disk of its own, for the full-disk tests: a tmpfs where the machine
// lets the test mount one, a FAT32 image mounted with fusefat where /dev/fuse can be used
// (tests/removable), or a plain directory whose space query the preloaded fake
// (fake_disk_space.cpp) answers, which works everywhere.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace quellrec::removable {
class FatVolume;
}

namespace quellrec::reliability {

class SmallDisk {
public:
    SmallDisk() = default;
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    virtual ~SmallDisk() = default;

    // Empty when the directory is on its small disk; else why it is not.
    const std::string& problem() const { return problem_; }

protected:
    std::string problem_;
};

// A tmpfs of `capacity` bytes mounted on `directory` for the object's life (needs the right
// to mount).
class TmpfsDisk : public SmallDisk {
public:
    TmpfsDisk(std::filesystem::path directory, std::uint64_t capacity);
    ~TmpfsDisk() override;

private:
    std::filesystem::path directory_;
    bool mounted_ = false;
};

// A FAT32 image of `capacity` bytes (beside `directory`) mounted on `directory` for the
// object's life, as a stick would be.
class FatDisk : public SmallDisk {
public:
    FatDisk(const std::filesystem::path& directory, std::uint64_t capacity);
    ~FatDisk() override;

private:
    std::unique_ptr<removable::FatVolume> volume_;
};

// QUELLREC_FAKE_DISK set for the object's life, so the fake answers for `directory` in this
// process and in the loggers it starts, which inherit its environment. `reserved` bytes of the
// free space are not available (QUELLREC_FAKE_DISK_RESERVED).
class FakeSpaceDisk : public SmallDisk {
public:
    FakeSpaceDisk(const std::filesystem::path& directory, std::uint64_t capacity,
                  std::uint64_t reserved = 0);
    ~FakeSpaceDisk() override;
};

} // namespace quellrec::reliability
