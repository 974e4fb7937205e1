#include "app/output_store.h"

#include "app/file_copy.h"
#include "app/file_error.h"
#include "app/flushed_file.h"
#include "lsf/lsf.h"
#include "lsf/measurement_name.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace quellrec::app {

namespace fs = std::filesystem;

namespace {

// What std::filesystem::directory_iterator says when it cannot open a directory.
constexpr const char* cannotList = "directory iterator cannot open directory";

handle::FileDescriptor openDirectory(const fs::path& directory) {
    handle::FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        throwFileError(cannotList, directory);
    }
    return fd;
}

// A store that failed, in the words of the copy it stands for: the working file, the target,
// the error number of the call that failed.
[[noreturn]] void throwCopyError(const std::string& source, const fs::path& directory,
                                 const fs::path& name, int error) {
    throw fs::filesystem_error("cannot copy", source, directory / name,
                               std::error_code(error, std::generic_category()));
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// The type of an entry as the listing gives it; looked up (not following links) only where
// the file system does not say.
mode_t entryType(int directory, const dirent& entry) {
    switch (entry.d_type) {
    case DT_REG:
        return S_IFREG;
    case DT_DIR:
        return S_IFDIR;
    case DT_LNK:
        return S_IFLNK;
    case DT_UNKNOWN: {
        struct stat status {};
        return ::fstatat(directory, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                   ? status.st_mode & S_IFMT
                   : 0;
    }
    default:
        return 0; // a device, FIFO or socket: none of the store's own
    }
}

// The program's own files, as the listing meets them. Comparing every entry as a file would
// cost a look-up each, several times the listing of a full directory, so only the entries that
// can be one of them are compared: those named as a kept file is (also at the end of its
// links), links and, while a kept file has several names, every one.
class KeptFiles {
public:
    explicit KeptFiles(const std::vector<fs::path>& files) {
        for (const fs::path& file : files) {
            struct stat status {};
            if (::stat(file.c_str(), &status) != 0) {
                continue; // not made yet: nothing in the directory can be it
            }
            files_.push_back({status.st_dev, status.st_ino});
            hardLinked_ = hardLinked_ || status.st_nlink > 1;
            names_.push_back(file.filename().string());
            std::error_code error;
            const fs::path target = fs::canonical(file, error);
            if (!error) {
                names_.push_back(target.filename().string());
            }
        }
    }

    bool contains(int directory, const dirent& entry, mode_t type) const {
        if (files_.empty()) {
            return false;
        }
        const bool mayBeOne = hardLinked_ || type == S_IFLNK || type == 0 ||
                              std::find(names_.begin(), names_.end(), entry.d_name) != names_.end();
        struct stat status {};
        return mayBeOne && ::fstatat(directory, entry.d_name, &status, 0) == 0 &&
               std::find(files_.begin(), files_.end(), std::pair{status.st_dev, status.st_ino}) !=
                   files_.end();
    }

private:
    std::vector<std::pair<dev_t, ino_t>> files_;
    std::vector<std::string> names_;
    bool hardLinked_ = false;
};

// Oldest first. By name, as a plain sort gives them; the measurement names among them then take
// the places that sort gave them in the order of the instants they name (equal instants by
// name), so a change of UTC offset (daylight saving time, another time zone) does not make the
// ring delete newer measurements first. Every other entry keeps its place.
void orderOldestFirst(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end());
    std::vector<std::size_t> slots;
    std::vector<std::pair<lsf::MeasurementInstant, std::string>> measurements;
    for (std::size_t slot = 0; slot < names.size(); ++slot) {
        if (const auto instant = lsf::measurementNameInstant(names[slot])) {
            slots.push_back(slot);
            measurements.emplace_back(*instant, std::move(names[slot]));
        }
    }
    std::sort(measurements.begin(), measurements.end());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        names[slots[i]] = std::move(measurements[i].second);
    }
}

// std::filesystem::remove's deletion, relative to the directory: a file, a link or an empty
// directory.
void removeEntry(int directory, const char* name) {
    if (::unlinkat(directory, name, 0) != 0 && errno == EISDIR) {
        ::unlinkat(directory, name, AT_REMOVEDIR);
    }
}

} // namespace

OutputStore::OutputStore(fs::path directory, std::vector<fs::path> kept)
    : OutputStore(handle::FileDescriptor(), std::move(directory), std::move(kept), nullptr) {}

OutputStore::OutputStore(fs::path directory, SpaceQuery spaceQuery, std::vector<fs::path> kept)
    : OutputStore(std::move(directory), std::move(kept)) {
    spaceQuery_ = std::move(spaceQuery);
}

OutputStore::OutputStore(handle::FileDescriptor opened, fs::path directory,
                         std::vector<fs::path> kept, LockCheck lockCheck)
    : directory_(std::move(directory)),
      directoryFd_(opened ? std::move(opened) : openDirectory(directory_)),
      lockCheck_(std::move(lockCheck)) {
    struct stat status {};
    if (::fstat(directoryFd_.get(), &status) != 0) {
        throwFileError(cannotList, directory_);
    }
    device_ = status.st_dev;
    inode_ = status.st_ino;
    list(std::move(kept));
    const auto support = permissionSupportOfOpenFile(directoryFd_.get());
    if (!support) {
        throwFileError("cannot query file system", directory_);
    }
    permissionSupport_ = *support;
}

void OutputStore::list(std::vector<fs::path> kept) {
    const KeptFiles keptFiles(kept);
    // A descriptor of the listing's own (reading moves its position), opened from the
    // directory's, not from its path.
    const int listing = ::openat(directoryFd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        throwFileError(cannotList, directory_);
    }
    const std::unique_ptr<DIR, DirectoryCloser> entries(::fdopendir(listing));
    if (!entries) {
        const int error = errno;
        ::close(listing);
        throwFileError(cannotList, directory_, error);
    }
    std::vector<std::string> found;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries.get());
        if (!entry) {
            if (errno != 0) {
                throwFileError("directory iterator cannot advance", directory_);
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const mode_t type = entryType(directoryFd_.get(), *entry);
        if (keptFiles.contains(directoryFd_.get(), *entry, type)) {
            continue;
        }
        // Deleting the entry just read is safe while the listing goes on.
        if (type == S_IFREG && isTemporaryName(entry->d_name)) {
            ::unlinkat(directoryFd_.get(), entry->d_name, 0);
            continue;
        }
        found.emplace_back(name);
    }
    orderOldestFirst(found);
    for (std::string& name : found) {
        names_.emplace_back(std::move(name));
    }
}

void OutputStore::checkStillHeld() const {
    // One look at the path per store (a stat): the descriptor keeps every step in the directory
    // that was locked, but once that directory was moved away or its file system unmounted (a
    // stick detached with umount -l), stores would go on where no one looks for them. A path
    // that names another directory ends the run instead. The stat is the least that sees both:
    // 0.6 us on tmpfs for a path of one component, of which 0.15 to 0.2 us any system call
    // costs (quellrec_syscall_costs); a watch (inotify) would cost less per store but sees no
    // file system mounted over the path.
    static constexpr const char* gone =
        "the destination directory was moved or its file system unmounted";
    struct stat atPath {};
    if (::stat(directory_.c_str(), &atPath) != 0) {
        throwFileError(gone, directory_);
    }
    if (atPath.st_dev != device_ || atPath.st_ino != inode_) {
        throwFileError(gone, directory_, ESTALE);
    }
    if (lockCheck_) {
        lockCheck_();
    }
}

fs::space_info OutputStore::space() const {
    if (spaceQuery_) {
        return spaceQuery_(directory_);
    }
    struct statvfs info {};
    if (::fstatvfs(directoryFd_.get(), &info) != 0) {
        throwFileError("cannot get free space", directory_);
    }
    return {static_cast<std::uintmax_t>(info.f_blocks) * info.f_frsize,
            static_cast<std::uintmax_t>(info.f_bfree) * info.f_frsize,
            static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize};
}

bool OutputStore::ensureSpace(bool disableOverWrite) {
    checkStillHeld();
    bool enoughSpace = space().available >= minimumAvailable;
    if (disableOverWrite) {
        // A linear recorder keeps every file it has and stops when the disk is full.
        if (!enoughSpace || names_.size() > maximumNames) {
            throw std::runtime_error("disk full?");
        }
        return true;
    }
    // The space is asked again only while it is short. A deletion frees the entry's blocks or
    // none (another link to it, an open descriptor): it takes none. So in a ring over its count
    // with space enough, a query after a deletion could only find what the first one found, and
    // is left out (one statfs less per store in a full ring). Another writer could take space
    // in between, but it could as well take it just after the last query, which no query sees:
    // either way the store follows a query that found 1 GiB available.
    while (!enoughSpace || names_.size() > maximumNames) {
        if (names_.empty()) {
            throw std::runtime_error("disk full?");
        }
        // An entry that cannot be deleted (a non-empty directory, one already gone) is
        // dropped from the ring all the same.
        removeEntry(directoryFd_.get(), names_.front().c_str());
        // The node of a deleted name is kept for the next stored one.
        if (deleted_.empty()) {
            deleted_.splice(deleted_.end(), names_, names_.begin());
        } else {
            names_.pop_front();
        }
        if (!enoughSpace) {
            enoughSpace = space().available >= minimumAvailable;
        }
    }
    return true;
}

fs::path OutputStore::temporaryName(const fs::path& name) {
    std::string temporary;
    setTemporaryName(temporary, name);
    return temporary;
}

void OutputStore::setTemporaryName(std::string& temporary, const fs::path& name) {
    temporary.assign(temporaryPrefix).append(name.native()).append(temporarySuffix);
}

bool OutputStore::isTemporaryName(const std::string& name) {
    return name.size() > temporaryPrefix.size() + temporarySuffix.size() &&
           name.starts_with(temporaryPrefix) && name.ends_with(temporarySuffix) &&
           lsf::isMeasurementFileName(std::string_view(name).substr(
               temporaryPrefix.size(),
               name.size() - temporaryPrefix.size() - temporarySuffix.size()));
}

void OutputStore::setCopyMode(int copy, mode_t workingMode, const fs::path& name) {
    // Never left out: a new file's mode is what the umask and the directory's default ACL leave
    // of the mode asked for, and the service's umask (0027) takes the group write away that the
    // copy must have. Proving a change needless would take a look at the new file (an fstat,
    // 0.3 us on tmpfs against the change's 0.67, quellrec_syscall_costs) in every store, for
    // a saving only where no umask or ACL is in the way.
    if (::fchmod(copy, (workingMode & 07777) | S_IWGRP) == 0) {
        permissionSupport_ = PermissionSupport::held;
        return;
    }
    const int error = errno;
    if (permissionSupport_ == PermissionSupport::untried && isModeChangeUnsupported(error)) {
        // A file system in user space without mode changes: from now on only the data are
        // copied, as on FAT.
        permissionSupport_ = PermissionSupport::notHeld;
        return;
    }
    throwFileError("cannot set permissions", directory_ / name, error);
}

OutputStore::SourceFile OutputStore::openSource(const lsf::LSF& settings,
                                                const fs::path& name) const {
    if (const auto flushed = flushedFile(flushedFile_, settings.root()->object->handle())) {
        return {handle::FileDescriptor(), flushed->fd, flushed->size, flushed->mode};
    }
    // A core library that does not tell its file: the working copy by its name, which the
    // flush has just made hold the tree.
    const std::string& source = settings.path();
    handle::FileDescriptor opened(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat working {};
    if (!opened || ::fstat(opened.get(), &working) != 0) {
        throwCopyError(source, directory_, name, errno);
    }
    if (!S_ISREG(working.st_mode)) {
        throwCopyError(source, directory_, name, EINVAL);
    }
    const int fd = opened.get();
    return {std::move(opened), fd, working.st_size, working.st_mode};
}

void OutputStore::store(const std::shared_ptr<lsf::LSF>& settings, const fs::path& name) {
    settings->flush();
    const std::string& source = settings->path();
    const SourceFile from = openSource(*settings, name);
    // In storage kept from one store to the next, as the list's nodes below: a store in a full
    // ring allocates nothing.
    setTemporaryName(temporary_, name);
    const bool withMode = permissionSupport_ != PermissionSupport::notHeld;
    // The name is new for every measurement (a leftover of it went at the start), so whatever
    // is found there, a link to a file elsewhere included, is not the store's to write through.
    handle::FileDescriptor copy(::openat(directoryFd_.get(), temporary_.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         withMode ? S_IRUSR | S_IWUSR : 0666));
    if (!copy) {
        throwCopyError(source, directory_, name, errno);
    }
    try {
        if (withMode) {
            setCopyMode(copy.get(), from.mode, name);
        }
        if (const int error = copyFileData(from.fd, copy.get(), from.size); error != 0) {
            throwCopyError(source, directory_, name, error);
        }
        // The data must be on the disk before the name shows them; a failed close can be the
        // first report of a lost write.
        if (::fsync(copy.get()) != 0 || copy.close() != 0) {
            throwCopyError(source, directory_, name, errno);
        }
        if (::renameat(directoryFd_.get(), temporary_.c_str(), directoryFd_.get(), name.c_str()) !=
            0) {
            throwCopyError(source, directory_, name, errno);
        }
    } catch (...) {
        ::unlinkat(directoryFd_.get(), temporary_.c_str(), 0);
        throw;
    }
    if (deleted_.empty()) {
        names_.push_back(name);
    } else {
        deleted_.front() = name;
        names_.splice(names_.end(), deleted_);
    }
}

void OutputStore::syncDirectory() const {
    if (::fsync(directoryFd_.get()) != 0) {
        throwFileError("cannot sync directory", directory_);
    }
}

void makeTimestamp(std::string& text) {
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
    text.clear();
    fmt::format_to(std::back_inserter(text), "{:%Y-%m-%dT%H:%M:}{:%S}{:%z}", local, sinceMinute,
                   local);
}

std::string makeTimestamp() {
    std::string text;
    makeTimestamp(text);
    return text;
}

} // namespace quellrec::app
