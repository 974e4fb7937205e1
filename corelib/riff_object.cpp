#include "corelib/riff_object.h"

#include <atomic>
#include <cerrno>
#include <limits>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvex_core {
namespace {

// Larger data chunks are left in the file and read when asked for, so that
// opening costs little more than reading the headers.
constexpr std::uint32_t inlineLimit = 64 * 1024;
// Changed bytes closer together than this are written as one span with the
// unchanged bytes between them: within a page they cost the disk nothing more.
constexpr std::uint64_t joinGap = 4096;
// Written data stay in memory after a flush: the next measurement writes into
// the same memory instead of allocating it anew.
constexpr std::uint32_t keepInMemory = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Removes the new file unless it has taken the old one's place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target) {
        static std::atomic<unsigned> counter{0};
        for (;;) {
            path_ = target;
            path_ += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = riff::FileDescriptor(fd);
                return;
            }
            if (errno != EEXIST) {
                throwErrno("cannot create " + path_.string());
            }
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }

    int fd() const { return fd_.get(); }

    riff::FileDescriptor replace(const std::filesystem::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            throwErrno("cannot replace " + target.string());
        }
        path_.clear();
        return std::move(fd_);
    }

private:
    std::filesystem::path path_;
    riff::FileDescriptor fd_;
};

int openFlags(OpenMode mode) {
    return mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR;
}

} // namespace

RiffFile::RiffFile(const std::filesystem::path& path, OpenMode mode) : path_(path), mode_(mode) {
    int fd = ::open(path.c_str(), openFlags(mode) | O_CLOEXEC);
    if (fd < 0) {
        if (mode == OpenMode::Create && errno == ENOENT) {
            return;
        }
        throwErrno("cannot open " + path.string());
    }
    file_ = std::make_shared<riff::FileSource>(riff::FileDescriptor(fd));
    fileMode_ = file_->mode();
    tree_ = riff::Tree::load(file_, inlineLimit);
}

bool RiffFile::file(int& fd, std::uint64_t& size, std::uint32_t& mode) const {
    if (file_ == nullptr) {
        return false;
    }
    fd = file_->fd();
    // An in-place flush keeps the size the file had; a rewrite opens the file it wrote.
    size = file_->size();
    mode = fileMode_;
    return true;
}

bool RiffFile::sameFileOnDisk() {
    // One look at the path is enough: when it names the open file, its size is that file's.
    // It is the flush's one cost beyond the write (0.65 to 0.8 us here, 0.35 us of it the path
    // lookup); a look at the open descriptor alone would miss a file renamed away or another
    // renamed over the path, after which the path would no longer hold the tree.
    struct stat onDisk {};
    if (file_ == nullptr || ::stat(path_.c_str(), &onDisk) != 0 || !file_->isFile(onDisk) ||
        static_cast<std::uint64_t>(onDisk.st_size) != tree_.fileSize()) {
        return false;
    }
    fileMode_ = onDisk.st_mode;
    return true;
}

void RiffFile::flush() {
    if (mode_ == OpenMode::ReadOnly) {
        if (tree_.changed()) {
            throw std::runtime_error("the file was opened read-only");
        }
        return;
    }
    if (tree_.inPlaceWrites(joinGap, writes_) && sameFileOnDisk()) {
        for (const riff::WriteSpan& span : writes_.spans) {
            writer_.write(file_->fd(), span.pieces, span.fileOffset);
        }
        tree_.markSynced(file_, keepInMemory);
        return;
    }
    rewrite();
}

void RiffFile::rewrite() {
    // Renaming over a symbolic link would replace the link, not its file.
    std::filesystem::path target =
        std::filesystem::is_symlink(path_) ? std::filesystem::canonical(path_) : path_;
    TemporaryFile temporary(target);
    // The new file keeps the old one's mode. Where the new file has it already (always so on
    // FAT, whose mount gives every file one mode and refuses mode changes), nothing is changed.
    struct stat old {};
    struct stat fresh {};
    if (::stat(target.c_str(), &old) == 0 && ::fstat(temporary.fd(), &fresh) == 0 &&
        (old.st_mode & 07777) != (fresh.st_mode & 07777) &&
        ::fchmod(temporary.fd(), old.st_mode & 07777) != 0) {
        throwErrno("cannot set the mode of the new file");
    }
    riff::FileSink sink(temporary.fd());
    tree_.serialize(sink);
    sink.finish();
    // The new file must be complete on disk before it takes the old one's place.
    if (::fsync(temporary.fd()) != 0) {
        throwErrno("cannot write " + target.string());
    }
    auto file = std::make_shared<riff::FileSource>(temporary.replace(target));
    tree_.markSynced(file, keepInMemory);
    fileMode_ = file->mode();
    file_ = std::move(file);
}

} // namespace lumvex_core
