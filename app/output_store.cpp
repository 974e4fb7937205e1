#include "app/output_store.h"

#include "lsf/lsf.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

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

} // namespace

OutputStore::OutputStore(fs::path directory) : OutputStore(std::move(directory), querySpace) {}

OutputStore::OutputStore(fs::path directory, SpaceQuery spaceQuery)
    : directory_(std::move(directory)), spaceQuery_(std::move(spaceQuery)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
        names_.push_back(entry.path().filename());
    }
    names_.sort();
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
        fs::copy_file(settings->path(), temporary, fs::copy_options::overwrite_existing);
        fs::permissions(temporary, fs::perms::group_write, fs::perm_options::add);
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
