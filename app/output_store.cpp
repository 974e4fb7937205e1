#include "app/output_store.h"

#include "lsf/lsf.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

fs::space_info querySpace(const fs::path& directory) {
    return fs::space(directory);
}

[[noreturn]] void throwFileError(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Forces the file's data to the device before the rename makes it visible under its name.
void syncFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throwFileError("cannot open file to sync", path);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        throwFileError("cannot sync file", path);
    }
    ::close(fd);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now, so that a failure the file system reports only at close is seen.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// The bytes of `from` into `to` (created or truncated), without giving `to` a mode of its
// own, which a file system without Unix permissions refuses.
void copyData(const fs::path& from, const fs::path& to) {
    auto fail = [&] {
        throw fs::filesystem_error("cannot copy file", from, to,
                                   std::error_code(errno, std::generic_category()));
    };
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        fail();
    }
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        fail();
    }
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            fail();
        }
        if (got == 0) {
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put < 0) {
                fail();
            }
            done += put;
        }
    }
    if (out.close() != 0) {
        fail();
    }
}

} // namespace

OutputStore::OutputStore(fs::path directory) : OutputStore(std::move(directory), querySpace) {}

OutputStore::OutputStore(fs::path directory, SpaceQuery spaceQuery)
    : directory_(std::move(directory)), spaceQuery_(std::move(spaceQuery)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
        names_.push_back(entry.path().filename());
    }
    names_.sort();
    permissionSupport_ = permissionSupportAt(directory_);
}

bool OutputStore::hasRoom() const {
    return spaceQuery_(directory_).available >= minimumAvailable && names_.size() <= maximumNames;
}

bool OutputStore::ensureSpace(bool disableOverWrite) {
    if (disableOverWrite) {
        // A linear recorder keeps every file it has and stops when the disk is full.
        if (!hasRoom()) {
            throw std::runtime_error("disk full?");
        }
        return true;
    }
    while (!hasRoom()) {
        if (names_.empty()) {
            throw std::runtime_error("disk full?");
        }
        // An entry that cannot be deleted (a non-empty directory, one already gone) is
        // dropped from the ring all the same.
        std::error_code ignored;
        fs::remove(directory_ / names_.front(), ignored);
        names_.pop_front();
    }
    return true;
}

fs::path OutputStore::temporaryName(const fs::path& name) {
    return "." + name.string() + ".part";
}

void OutputStore::store(const std::shared_ptr<LSF>& settings, const fs::path& name) {
    const fs::path target = directory_ / name;
    const fs::path temporary = directory_ / temporaryName(name);
    settings->flush();
    try {
        if (permissionSupport_ == PermissionSupport::held) {
            fs::copy_file(settings->path(), temporary, fs::copy_options::overwrite_existing);
            fs::permissions(temporary, fs::perms::group_write, fs::perm_options::add);
        } else {
            // The mount's uid, gid and umask give every file its access here.
            copyData(settings->path(), temporary);
        }
        syncFile(temporary);
        fs::rename(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    names_.push_back(name);
}

std::string makeTimestamp() {
    using namespace std::chrono;
    const auto now = time_point_cast<nanoseconds>(system_clock::now());
    const auto wholeSeconds = floor<seconds>(now);
    const std::time_t time = system_clock::to_time_t(wholeSeconds);
    std::tm local{};
    if (!localtime_r(&time, &local)) {
        throw fmt::format_error("time_t value out of range");
    }
    // fmt 9 prints whole seconds only for a time point, so the seconds after the last whole
    // local minute are formatted as a nanosecond duration, which keeps all nine digits.
    const nanoseconds sinceMinute = seconds(local.tm_sec) + (now - wholeSeconds);
    return fmt::format("{:%Y-%m-%dT%H:%M:}", local) + fmt::format("{:%S}", sinceMinute) +
           fmt::format("{:%z}", local);
}

std::string measurementFileName(const std::string& time, const std::string& serial) {
    std::string name = time;
    std::replace(name.begin(), name.end(), ':', '-');
    std::replace(name.begin(), name.end(), '.', '-');
    return name + "_" + serial + ".lsf";
}
