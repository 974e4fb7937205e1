#include "tests/reliability/support/loop_device.h"

#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace quellrec::reliability {

namespace {

[[noreturn]] void throwSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

LoopDevice::LoopDevice(const fs::path& file, Access access, std::uint64_t size) {
    const handle::FileDescriptor control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!control) {
        throwSystemError("cannot open /dev/loop-control");
    }
    const handle::FileDescriptor backing(
        ::open(file.c_str(), (access == Access::readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC));
    if (!backing) {
        throwSystemError("cannot open " + file.string());
    }
    // Other processes attach loop devices too and may take the free one between the question
    // and the attach.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int number = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
        if (number < 0) {
            throwSystemError("no free loop device");
        }
        path_ = "/dev/loop" + std::to_string(number);
        device_.reset(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
        if (!device_) {
            throwSystemError("cannot open " + path_.string());
        }
        loop_config config{};
        config.fd = static_cast<std::uint32_t>(backing.get());
        config.info.lo_sizelimit = size;
        // Detached by the kernel once no one has it open, also when this process is killed.
        config.info.lo_flags =
            LO_FLAGS_AUTOCLEAR | (access == Access::readOnly ? LO_FLAGS_READ_ONLY : 0);
        if (::ioctl(device_.get(), LOOP_CONFIGURE, &config) == 0) {
            return;
        }
        if (errno != EBUSY) {
            throwSystemError("cannot attach " + file.string() + " to " + path_.string());
        }
        device_.reset();
    }
    throw std::system_error(EBUSY, std::generic_category(), "every free loop device was taken");
}

LoopDevice::~LoopDevice() {
    // While a mount still holds the device this only marks it; it goes with the last user.
    ::ioctl(device_.get(), LOOP_CLR_FD);
}

fs::path LoopDevice::sysfs() const {
    return fs::path("/sys/block") / path_.filename();
}

Mounted::Mounted(const fs::path& device, fs::path directory, const std::string& type,
                 unsigned long flags, const std::string& options)
    : directory_(std::move(directory)) {
    if (::mount(device.c_str(), directory_.c_str(), type.c_str(), flags,
                options.empty() ? nullptr : options.c_str()) != 0) {
        throwSystemError("cannot mount " + device.string() + " (" + type + ", " +
                         (options.empty() ? "default options" : options) + ") on " +
                         directory_.string());
    }
}

Mounted::~Mounted() {
    // A process that has just ended may still hold the mount for a moment.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::umount2(directory_.c_str(), 0) == 0 || errno != EBUSY) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::umount2(directory_.c_str(), MNT_DETACH);
}

std::string enterOwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        return std::string("cannot make a mount namespace: ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    return "";
}

} // namespace quellrec::reliability
