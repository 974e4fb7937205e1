#pragma once

// Loop devices and mounts, each owned for an object's life, so that a failed test leaves no
// mount and no attached loop device behind.

#include "handle/file_descriptor.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quellrec::reliability {

// A loop device over the first `size` bytes of `file` (0: the whole file), with buffered
// writes to the file (no direct I/O), detached when its owner goes. Throws std::system_error
// when no loop device can be had.
class LoopDevice {
public:
    enum class Access { readWrite, readOnly };

    LoopDevice(const std::filesystem::path& file, Access access, std::uint64_t size = 0);
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    ~LoopDevice();

    const std::filesystem::path& path() const { return path_; }
    // The device's directory in sysfs, /sys/block/loopN.
    std::filesystem::path sysfs() const;

private:
    handle::FileDescriptor device_;
    std::filesystem::path path_;
};

// A file system of `type` on `device` mounted on `directory` with mount(2) (no helper program)
// and unmounted when its owner goes. Throws std::system_error when the mount is refused.
class Mounted {
public:
    Mounted(const std::filesystem::path& device, std::filesystem::path directory,
            const std::string& type, unsigned long flags = 0, const std::string& options = "");
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;
    ~Mounted();

    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path directory_;
};

// Moves this process into a mount namespace of its own whose mounts do not propagate back, so
// that a test killed before its owners could unmount leaves nothing mounted on the machine:
// the namespace goes with the process, and the loop devices (detached automatically once
// unused) with it. Call it before the process starts a thread. Empty on success; else why not.
std::string enterOwnMountNamespace();

} // namespace quellrec::reliability
