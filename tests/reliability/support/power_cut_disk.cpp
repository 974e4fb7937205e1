#include "tests/reliability/support/power_cut_disk.h"

#include "tests/removable/support/fat_volume.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quellrec::reliability {

namespace {

constexpr std::uint64_t pageSize = 4096;
constexpr std::uint64_t mebibyte = 1 << 20;

[[noreturn]] void throwSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void readFully(int fd, char* into, std::uint64_t length, std::uint64_t offset) {
    while (length > 0) {
        const ssize_t got = ::pread(fd, into, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throwSystemError("cannot read the backing file");
        }
        into += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
}

void writeFully(int fd, const char* from, std::uint64_t length, std::uint64_t offset) {
    while (length > 0) {
        const ssize_t put = ::pwrite(fd, from, length, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            throwSystemError("cannot write the disk image");
        }
        from += put;
        offset += static_cast<std::uint64_t>(put);
        length -= static_cast<std::uint64_t>(put);
    }
}

// Marks the pages of the file's first `pages` that hold data (not holes).
void markDataPages(int fd, std::vector<unsigned char>& marks) {
    const auto end = static_cast<off_t>(marks.size() * pageSize);
    off_t offset = 0;
    while (offset < end) {
        const off_t data = ::lseek(fd, offset, SEEK_DATA);
        if (data < 0 || data >= end) {
            return; // ENXIO: no data after offset
        }
        const off_t hole = std::min(::lseek(fd, data, SEEK_HOLE), end);
        for (off_t page = data / static_cast<off_t>(pageSize);
             page * static_cast<off_t>(pageSize) < hole; ++page) {
            marks[static_cast<std::size_t>(page)] = 1;
        }
        offset = hole;
    }
}

std::vector<std::uint64_t> statFields(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::uint64_t> fields;
    for (std::uint64_t value = 0; in >> value;) {
        fields.push_back(value);
    }
    if (fields.empty()) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return fields;
}

// What the device has changed on the disk: the sectors of the writes and of the discards it
// has completed (fields 7 and 14 of the block device's stat; the latter where the kernel
// counts discards). Sectors rather than requests: a sync sends ext4's cache flush as an empty
// write, which is counted as a write request though it changes nothing (a tmpfs file has no
// cache to flush) and so does not wait for the hold.
std::vector<std::uint64_t> sectorsChanged(const fs::path& sysfs) {
    const std::vector<std::uint64_t> fields = statFields(sysfs / "stat");
    std::vector<std::uint64_t> sectors;
    for (std::size_t index : {6u, 13u}) {
        if (index < fields.size()) {
            sectors.push_back(fields[index]);
        }
    }
    return sectors;
}

unsigned writesInFlight(const fs::path& sysfs) {
    const std::vector<std::uint64_t> fields = statFields(sysfs / "inflight");
    return fields.size() > 1 ? static_cast<unsigned>(fields[1]) : 0;
}

bool allZero(const char* page) {
    static const char zeros[pageSize] = {};
    return std::memcmp(page, zeros, pageSize) == 0;
}

} // namespace

void DiskImage::writeTo(const fs::path& file) const {
    const handle::FileDescriptor out(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out) {
        throwSystemError("cannot make " + file.string());
    }
    if (::ftruncate(out.get(), static_cast<off_t>(size)) != 0) {
        throwSystemError("cannot size " + file.string());
    }
    const char* data = bytes.data();
    for (const Run& run : runs) {
        // Pages of zeros stay holes, which read as zeros: the copy takes no more memory than
        // the data it holds.
        for (std::uint64_t page = 0; page < run.length;) {
            if (allZero(data + page)) {
                page += pageSize;
                continue;
            }
            std::uint64_t end = page + pageSize;
            while (end < run.length && !allZero(data + end)) {
                end += pageSize;
            }
            writeFully(out.get(), data + page, end - page, run.offset + page);
            page = end;
        }
        data += run.length;
    }
}

PowerCutDisk::PowerCutDisk(const fs::path& directory, fs::path mountPoint,
                           const std::string& mountOptions, std::uint64_t available)
    : directory_(directory), mountPoint_(std::move(mountPoint)) {
    if (!removable::runCommand("command -v mkfs.ext4 && command -v e2fsck").succeeded) {
        problem_ = "mkfs.ext4 or e2fsck is not installed (scripts/install-deps.sh)";
        return;
    }
    // Room for the backing file and a copy; both are sparse, so the tmpfs holds only the pages
    // written, a few dozen MiB each.
    tmpfs_ = std::make_unique<TmpfsDisk>(directory_, 4 * 1024 * mebibyte);
    if (!tmpfs_->problem().empty()) {
        problem_ = tmpfs_->problem();
        return;
    }
    // ext4's defaults keep 5 % for root and take a journal and inode tables of their own.
    size_ = (available + available / 8 + 96 * mebibyte) / mebibyte * mebibyte;
    backing_ = directory_ / "disk.img";
    { std::ofstream(backing_, std::ios::binary); }
    // One page more than the file system: the hold's own write goes there.
    fs::resize_file(backing_, size_ + pageSize);
    try {
        loop_.emplace(backing_, LoopDevice::Access::readWrite, size_);
    } catch (const std::system_error& error) {
        problem_ = std::string("cannot attach a loop device: ") + error.what();
        return;
    }
    const removable::CommandResult made =
        removable::runCommand("mkfs.ext4 -q -F " + loop_->path().string());
    if (!made.succeeded) {
        problem_ = "mkfs.ext4 failed: " + made.output;
        return;
    }
    fs::create_directories(mountPoint_);
    try {
        mounted_.emplace(loop_->path(), mountPoint_, "ext4", 0, mountOptions);
    } catch (const std::system_error& error) {
        problem_ = error.what();
        return;
    }

    struct statvfs space {};
    if (::statvfs(mountPoint_.c_str(), &space) != 0) {
        throwSystemError("statvfs " + mountPoint_.string());
    }
    const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (free < available) {
        throw std::logic_error("the file system offers " + std::to_string(free) +
                               " bytes, less than " + std::to_string(available));
    }
    const fs::path ballast = mountPoint_ / "ballast";
    const handle::FileDescriptor file(
        ::open(ballast.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (const auto length = static_cast<off_t>((free - available) / pageSize * pageSize);
        !file || (length > 0 && ::fallocate(file.get(), 0, 0, length) != 0)) {
        throwSystemError("cannot preallocate " + ballast.string());
    }
    fs::create_directory(destination());
    // The cuts start from a disk that holds all of this.
    if (::syncfs(file.get()) != 0) {
        throwSystemError("cannot sync " + mountPoint_.string());
    }

    reader_.reset(::open(backing_.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC));
    if (!reader_) {
        throwSystemError("cannot open " + backing_.string());
    }
    mapping_ = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, reader_.get(), 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throwSystemError("cannot map " + backing_.string());
    }
    resident_.resize(size_ / pageSize);
    residentAgain_.resize(size_ / pageSize);
    reread_.resize(mebibyte);
    try {
        hold_.emplace(backing_, size_);
        hold_->hold();
        hold_->release();
    } catch (const std::exception& error) {
        problem_ = std::string("cannot hold the loop device's writes: ") + error.what();
    }
}

PowerCutDisk::~PowerCutDisk() {
    if (mapping_) {
        ::munmap(mapping_, size_);
    }
}

void PowerCutDisk::cut(DiskImage& image) {
    // Where the file holds data: asked before the hold, since the question takes the lock that
    // the hold has, and what the device adds in between, which mincore shows during the hold
    // (a tmpfs page is in memory unless swapped out, and a page written in that moment is not).
    std::fill(resident_.begin(), resident_.end(), 0);
    markDataPages(reader_.get(), resident_);

    hold_->hold();
    try {
        const std::vector<std::uint64_t> changedAtHold = sectorsChanged(loop_->sysfs());
        image.writesInFlight = writesInFlight(loop_->sysfs());
        if (::mincore(mapping_, size_, residentAgain_.data()) != 0) {
            throwSystemError("mincore");
        }
        image.size = size_;
        image.runs.clear();
        std::uint64_t total = 0;
        for (std::size_t page = 0; page < resident_.size();) {
            resident_[page] |= residentAgain_[page] & 1;
            if (!resident_[page]) {
                ++page;
                continue;
            }
            std::size_t end = page + 1;
            while (end < resident_.size() && (resident_[end] || (residentAgain_[end] & 1))) {
                resident_[end] = 1;
                ++end;
            }
            image.runs.push_back({page * pageSize, (end - page) * pageSize});
            total += (end - page) * pageSize;
            page = end;
        }
        if (image.bytes.size() < total) {
            image.bytes.resize(total);
        }
        char* into = image.bytes.data();
        for (const DiskImage::Run& run : image.runs) {
            readFully(reader_.get(), into, run.length, run.offset);
            into += run.length;
        }

        // The proof: no page more, the same bytes again, and no write completed since the hold.
        bool samePages = ::mincore(mapping_, size_, residentAgain_.data()) == 0;
        for (std::size_t page = 0; samePages && page < resident_.size(); ++page) {
            samePages = resident_[page] || !(residentAgain_[page] & 1);
        }
        bool sameBytes = true;
        const char* first = image.bytes.data();
        for (const DiskImage::Run& run : image.runs) {
            for (std::uint64_t done = 0; sameBytes && done < run.length;) {
                const std::uint64_t length =
                    std::min<std::uint64_t>(reread_.size(), run.length - done);
                readFully(reader_.get(), reread_.data(), length, run.offset + done);
                sameBytes = std::memcmp(reread_.data(), first + done, length) == 0;
                done += length;
            }
            first += run.length;
        }
        image.notOfOneInstant =
            !samePages   ? "pages were added to the backing file while it was read"
            : !sameBytes ? "the backing file changed while it was read"
            : sectorsChanged(loop_->sysfs()) != changedAtHold
                ? "the loop device completed a write while the backing file was read"
                : "";
    } catch (...) {
        hold_->release();
        throw;
    }
    hold_->release();
}

void PowerCutDisk::syncNeighbour(int round) {
    const fs::path path = mountPoint_ / "neighbour";
    const handle::FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const std::string text = "round " + std::to_string(round) + "\n";
    if (!file ||
        ::write(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(file.get()) != 0) {
        throwSystemError("cannot write " + path.string());
    }
}

bool PowerCutDisk::trim() {
    const handle::FileDescriptor directory(
        ::open(mountPoint_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    fstrim_range range{0, ULLONG_MAX, 0};
    return directory && ::ioctl(directory.get(), FITRIM, &range) == 0;
}

} // namespace quellrec::reliability
