#pragma once

// A disk whose power can be cut: an ext4 file system, made and mounted with the defaults as on
// a logger host's SD card, on a loop device whose backing file lies on a tmpfs of its own.
//
// The loop device writes each request into the backing file through the file's ordinary,
// buffered write path, and a tmpfs file's pages are its storage: the backing file holds
// exactly the requests the device has completed, the ones in progress partly, and nothing of
// what the file system still keeps in its own page cache. That is what a disk holds when the
// power goes (one that has written every request it completed: its cache, if it has one,
// loses nothing here). A copy read while the device goes on writing is not: it could hold a
// later request without an earlier one that ext4 waited for (a journal commit block without
// the blocks it commits). So cut() holds the device's writes (WriteHold) while it reads the
// backing file, and proves the copy is of one instant: it reads everything twice with the same
// result, and the device completed no request meanwhile (its counters in sysfs). A copy that
// fails either proof is one read while the kernel wrote; cut() says so, and the caller cuts
// again.

#include "tests/reliability/support/loop_device.h"
#include "tests/reliability/support/small_disk.h"
#include "tests/reliability/support/write_hold.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellrec::reliability {

// The bytes of a disk at a cut: the pages the backing file held (a tmpfs file's holes read as
// zeros, so they are left out).
struct DiskImage {
    struct Run {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };
    std::uint64_t size = 0;
    std::vector<Run> runs; // in order of offset; their bytes follow each other in `bytes`
    std::vector<char> bytes;
    // Empty when the image is of one instant: read twice alike, and no write or discard
    // completed meanwhile; else which proof failed.
    std::string notOfOneInstant;
    // Write requests under way at the cut (held part-way or before their first page).
    unsigned writesInFlight = 0;

    // Writes the image to `file` as a sparse file of `size` bytes (pages of zeros as holes).
    void writeTo(const std::filesystem::path& file) const;
};

class PowerCutDisk {
public:
    // The tmpfs is mounted on `directory`, the file system on `mountPoint` with `mountOptions`
    // (empty: the defaults), with a destination directory "data" on it. A preallocated file
    // (unwritten extents: nothing of it reaches the backing file) takes the space beyond
    // `available` that the logger may use, so that the logger's ring turns.
    PowerCutDisk(const std::filesystem::path& directory, std::filesystem::path mountPoint,
                 const std::string& mountOptions, std::uint64_t available);
    PowerCutDisk(const PowerCutDisk&) = delete;
    PowerCutDisk& operator=(const PowerCutDisk&) = delete;
    ~PowerCutDisk();

    // Empty when the disk is mounted; else why not (no right to mount, no loop device, no
    // userfaultfd, no mkfs.ext4), for the test to skip with.
    const std::string& problem() const { return problem_; }
    std::filesystem::path destination() const { return mountPoint_ / "data"; }
    // A new file's path on the tmpfs (for copies of the disk).
    std::filesystem::path scratch(const std::string& name) const { return directory_ / name; }

    // The disk as a power cut at this instant leaves it, into `image` (whose buffer is used
    // again, so that a cut does not wait for fresh memory).
    void cut(DiskImage& image);
    // Writes and syncs a small file of another program ("neighbour", beside the destination),
    // as any program on the host may: its sync commits the journal's running transaction,
    // which holds all the logger has done since its own last sync, whole or not.
    void syncNeighbour(int round);
    // Discards the file system's free blocks, as fstrim does, so that the backing file holds
    // only the blocks in use and a copy stays small however long the logger runs. ext4 trims
    // only blocks free in the last committed state. False where the device cannot discard.
    bool trim();

private:
    std::filesystem::path directory_;
    std::filesystem::path mountPoint_;
    std::string problem_;
    std::unique_ptr<TmpfsDisk> tmpfs_;
    std::filesystem::path backing_;
    std::uint64_t size_ = 0; // of the file system; the backing file has one page more
    std::optional<LoopDevice> loop_;
    std::optional<Mounted> mounted_;
    std::optional<WriteHold> hold_;
    handle::FileDescriptor reader_;
    void* mapping_ = nullptr; // the backing file, for mincore
    std::vector<unsigned char> resident_;
    std::vector<unsigned char> residentAgain_;
    std::vector<char> reread_;
};

} // namespace quellrec::reliability
