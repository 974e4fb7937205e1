#include "tests/reliability/support/write_hold.h"

#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quellrec::reliability {

namespace {

constexpr std::size_t pageSize = 4096;

[[noreturn]] void throwSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

WriteHold::WriteHold(const fs::path& file, std::uint64_t sparePage) : sparePage_(sparePage) {
    file_.reset(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    if (!file_) {
        throwSystemError("cannot open " + file.string());
    }
    // The fault comes inside the kernel (copying the write's source), which an unprivileged
    // process may only wait on where vm.unprivileged_userfaultfd allows it.
    faults_.reset(static_cast<int>(::syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK)));
    if (!faults_) {
        throwSystemError("userfaultfd");
    }
    uffdio_api api{};
    api.api = UFFD_API;
    if (::ioctl(faults_.get(), UFFDIO_API, &api) != 0) {
        throwSystemError("userfaultfd API");
    }
    source_ = ::mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (source_ == MAP_FAILED) {
        source_ = nullptr;
        throwSystemError("mmap");
    }
    uffdio_register registration{};
    registration.range.start = reinterpret_cast<std::uintptr_t>(source_);
    registration.range.len = pageSize;
    registration.mode = UFFDIO_REGISTER_MODE_MISSING;
    if (::ioctl(faults_.get(), UFFDIO_REGISTER, &registration) != 0) {
        const int error = errno;
        ::munmap(source_, pageSize);
        source_ = nullptr;
        throw std::system_error(error, std::generic_category(), "userfaultfd register");
    }
}

WriteHold::~WriteHold() {
    if (writer_.joinable()) {
        try {
            release();
        } catch (const std::exception&) {
            // The write ends with the page filled or not; the thread is joined either way.
        }
        if (writer_.joinable()) {
            writer_.join();
        }
    }
    if (source_) {
        ::munmap(source_, pageSize);
    }
}

void WriteHold::hold() {
    if (writer_.joinable()) {
        throw std::logic_error("the writes are held already");
    }
    // Missing again, so that the next copy from it faults.
    if (::madvise(source_, pageSize, MADV_DONTNEED) != 0) {
        throwSystemError("madvise");
    }
    writer_ = std::thread([this] {
        written_ = ::pwrite(file_.get(), source_, pageSize, static_cast<off_t>(sparePage_));
    });
    pollfd fault{faults_.get(), POLLIN, 0};
    const int ready = ::poll(&fault, 1, 10000);
    uffd_msg message{};
    if (ready != 1 || ::read(faults_.get(), &message, sizeof message) != sizeof message ||
        message.event != UFFD_EVENT_PAGEFAULT) {
        // Our write did not come to wait for its page: let it go and say so.
        release();
        throw std::runtime_error("the write that holds the others did not wait for its page");
    }
}

void WriteHold::release() {
    if (!writer_.joinable()) {
        return;
    }
    uffdio_zeropage fill{};
    fill.range.start = reinterpret_cast<std::uintptr_t>(source_);
    fill.range.len = pageSize;
    const bool filled = ::ioctl(faults_.get(), UFFDIO_ZEROPAGE, &fill) == 0 || errno == EEXIST;
    const int error = errno;
    if (!filled) {
        // Without its page the write would wait for ever; unregistering makes it fault in the
        // ordinary way.
        uffdio_range range{reinterpret_cast<std::uintptr_t>(source_), pageSize};
        ::ioctl(faults_.get(), UFFDIO_UNREGISTER, &range);
    }
    writer_.join();
    if (!filled) {
        throw std::system_error(error, std::generic_category(), "userfaultfd fill");
    }
    if (written_ != static_cast<long>(pageSize)) {
        throw std::runtime_error("the holding write wrote " + std::to_string(written_) +
                                 " bytes of a page");
    }
}

} // namespace quellrec::reliability
