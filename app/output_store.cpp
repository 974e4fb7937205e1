#include "app/output_store.h"

#include "app/file_copy.h"
#include "app/file_error.h"
#include "app/same_file.h"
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
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quellrec::app {

namespace fs = std::filesystem;

namespace {

fs::space_info querySpace(const fs::path& directory) {
    return fs::space(directory);
}

// The program's own files, as the listing meets them. Comparing every entry as a file would
// cost a look-up each, several times the listing of a full directory, so only the entries that
// can be one of them are compared: those named as a kept file is (also at the end of its
// links), links and, while a kept file has several names, every one.
class KeptFiles {
public:
    explicit KeptFiles(std::vector<fs::path> files) : files_(std::move(files)) {
        for (const fs::path& file : files_) {
            struct stat status {};
            if (::stat(file.c_str(), &status) != 0) {
                continue; // not made yet: nothing in the directory can be it
            }
            hardLinked_ = hardLinked_ || status.st_nlink > 1;
            names_.push_back(file.filename());
            std::error_code error;
            const fs::path target = fs::canonical(file, error);
            if (!error) {
                names_.push_back(target.filename());
            }
        }
    }

    bool contains(const fs::directory_entry& entry) const {
        return mayBeOne(entry) && std::any_of(files_.begin(), files_.end(), [&](const fs::path& f) {
                   return isSameFile(entry.path(), f);
               });
    }

private:
    bool mayBeOne(const fs::directory_entry& entry) const {
        if (names_.empty()) {
            return false;
        }
        // The type comes with the listing; is_symlink looks only where it does not.
        std::error_code error;
        const bool link = entry.is_symlink(error);
        return hardLinked_ || link || error ||
               std::find(names_.begin(), names_.end(), entry.path().filename()) != names_.end();
    }

    std::vector<fs::path> files_;
    std::vector<fs::path> names_;
    bool hardLinked_ = false;
};

} // namespace

OutputStore::OutputStore(fs::path directory, std::vector<fs::path> kept)
    : OutputStore(std::move(directory), querySpace, std::move(kept)) {}

OutputStore::OutputStore(fs::path directory, SpaceQuery spaceQuery, std::vector<fs::path> kept)
    : directory_(std::move(directory)), spaceQuery_(std::move(spaceQuery)) {
    const KeptFiles keptFiles(std::move(kept));
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
        fs::path name = entry.path().filename();
        if (keptFiles.contains(entry)) {
            continue;
        }
        // Deleting the entry just read is safe while the iteration goes on.
        std::error_code ignored;
        if (isTemporaryName(name.string()) && entry.is_regular_file(ignored) &&
            !entry.is_symlink(ignored)) {
            fs::remove(entry.path(), ignored);
            continue;
        }
        names_.push_back(std::move(name));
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

bool OutputStore::isTemporaryName(const std::string& name) {
    static constexpr std::string_view prefix = ".";
    static constexpr std::string_view suffix = ".part";
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) &&
           name.ends_with(suffix) &&
           isMeasurementFileName(
               name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

void OutputStore::store(const std::shared_ptr<lsf::LSF>& settings, const fs::path& name) {
    const fs::path target = directory_ / name;
    const fs::path temporary = directory_ / temporaryName(name);
    settings->flush();
    try {
        // Where the file system holds no permissions, the mount gives every file its access.
        copyRegularFile(settings->path(), temporary,
                        permissionSupport_ == PermissionSupport::held
                            ? CopyPermissions::sourceAndGroupWrite
                            : CopyPermissions::fileSystemDefault,
                        CopySync::toDevice);
        fs::rename(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    names_.push_back(name);
}

void OutputStore::syncDirectory() const {
    const FileDescriptor directory = openFile(directory_, O_RDONLY | O_DIRECTORY);
    if (::fsync(directory.get()) != 0) {
        throwFileError("cannot sync directory", directory_);
    }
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

bool isMeasurementFileName(const std::string& name) {
    // d: a digit, #: the sign of the UTC offset; the serial number follows the "_".
    static constexpr std::string_view time = "dddd-dd-ddTdd-dd-dd-ddddddddd#dddd_";
    static constexpr std::string_view extension = ".lsf";
    if (name.size() <= time.size() + extension.size() || !name.ends_with(extension)) {
        return false;
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < time.size(); ++i) {
        const char c = name[i];
        const bool fits = time[i] == 'd'   ? isDigit(c)
                          : time[i] == '#' ? c == '+' || c == '-'
                                           : c == time[i];
        if (!fits) {
            return false;
        }
    }
    const auto serial =
        std::string_view(name).substr(time.size(), name.size() - time.size() - extension.size());
    return std::all_of(serial.begin(), serial.end(), isDigit);
}

} // namespace quellrec::app
