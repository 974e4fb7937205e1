#pragma once

#include "app/file_system_kind.h"
#include "app/flushed_file.h"
#include "handle/file_descriptor.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quellrec::lsf {
class LSF;
}

namespace quellrec::app {

// The destination directory, kept as a ring: before each store the oldest entries are
// deleted until at least 1 GiB is available and at most 10000 names are listed.
//
// Every step after the opening goes through the directory's descriptor (listing, deleting,
// creating, renaming, the space query, the sync), so the store keeps to the directory that
// was opened and locked, whatever later happens to its path.
class OutputStore {
public:
    using SpaceQuery = std::function<std::filesystem::space_info(const std::filesystem::path&)>;
    // Throws when the run no longer holds what it locked (the working copy's lock).
    using LockCheck = std::function<void()>;

    static constexpr std::uintmax_t minimumAvailable = 1073741824; // 1 GiB
    static constexpr std::size_t maximumNames = 10000;

    // Opens the directory and lists it once, oldest first (by name, measurements among
    // themselves by the instant their names stand for), and notes whether its file system holds
    // Unix permissions. Throws std::filesystem::filesystem_error when it cannot be read; never
    // creates it. First it deletes the hidden copies that an interrupted store left behind
    // (temporaryName of a measurement name, regular files only), which nothing else would ever
    // delete in a linear recorder. Entries that are one of the `kept` files (the program's own:
    // settings file, working copy, status file, run lock; compared as files, however spelled)
    // are left out of the list, so the ring never deletes them.
    explicit OutputStore(std::filesystem::path directory,
                         std::vector<std::filesystem::path> kept = {});
    // The same with another space query, so tests can stand in for a small disk.
    OutputStore(std::filesystem::path directory, SpaceQuery spaceQuery,
                std::vector<std::filesystem::path> kept = {});
    // The directory as the run opened and locked it (`opened`, or, when that is not open, opened
    // here from `directory`); `lockCheck` runs before each store.
    OutputStore(handle::FileDescriptor opened, std::filesystem::path directory,
                std::vector<std::filesystem::path> kept, LockCheck lockCheck);

    // Makes room for one more file. First it checks that the run still holds its files: the
    // directory's path still names the directory opened (it fails once the directory was moved
    // away or its file system unmounted, say a stick detached with `umount -l`, rather than
    // store where no one looks) and the lock check passes. Without the switch, deletes the
    // oldest listed entries as needed; with it (linear recorder), deletes nothing. Either way
    // "disk full?" when no room can be made. Returns true.
    bool ensureSpace(bool disableOverWrite);

    // Flushes `settings` and copies its file to `name` in the directory. The copy is written
    // under a hidden temporary name first (created, given its permissions, filled, synced and
    // closed through one descriptor) and renamed into place once its data are on disk, so a
    // stored name never shows a partial file. Where the file system holds permissions the copy
    // keeps the working file's mode and is made group-writable; elsewhere (FAT, exFAT, and a
    // file system in user space that does not implement mode changes) only the data are copied
    // and the mount decides access. A failed flush throws before anything is written; any other
    // failure is std::filesystem::filesystem_error "cannot copy" naming the working file and the
    // target ("cannot set permissions" and the target for the mode change), the error number
    // that of the call that failed. A working file that ends before the size it had when opened
    // fails with EIO.
    void store(const std::shared_ptr<lsf::LSF>& settings, const std::filesystem::path& name);

    // Syncs the directory itself, so that every file stored so far is on disk under its
    // name (a rename reaches the disk only with its directory).
    void syncDirectory() const;

    const std::list<std::filesystem::path>& names() const { return names_; }
    PermissionSupport permissionSupport() const { return permissionSupport_; }

    // How a store reaches the working copy's file: through the core library's function that
    // tells it (found when the store is made), or, with null, by opening the working copy by
    // its name, as with a core library that has no such function. Tests take both ways.
    void setFlushedFileFunction(FlushedFileFunction function) { flushedFile_ = function; }

    // The hidden name a store writes `name` under before renaming it. Its leading "." hides it
    // from a plain listing and sorts it before every measurement name; a leftover of it is
    // deleted when the next OutputStore is made.
    static std::filesystem::path temporaryName(const std::filesystem::path& name);

    // True for the names temporaryName makes of a measurement name, and only for them.
    static bool isTemporaryName(const std::string& name);

private:
    static constexpr std::string_view temporaryPrefix = ".";
    static constexpr std::string_view temporarySuffix = ".part";
    // temporaryName into `temporary`, whose storage is used again.
    static void setTemporaryName(std::string& temporary, const std::filesystem::path& name);

    // The working copy's file that a store copies: the core library's descriptor, or one
    // opened here (`owned`).
    struct SourceFile {
        handle::FileDescriptor owned;
        int fd;
        off_t size;
        mode_t mode;
    };

    void list(std::vector<std::filesystem::path> kept);
    void checkStillHeld() const;
    std::filesystem::space_info space() const;
    // Gives a new copy the working file's mode and group write. Where a file system in user
    // space turns out not to implement mode changes, the copy goes on without, as on FAT.
    void setCopyMode(int copy, mode_t workingMode, const std::filesystem::path& name);
    // The flushed working copy; "cannot copy" naming it and the target `name` when it cannot be
    // opened or is no regular file.
    SourceFile openSource(const lsf::LSF& settings, const std::filesystem::path& name) const;

    std::filesystem::path directory_;
    std::list<std::filesystem::path> names_;
    // The list node of the name deleted last, which the next stored name takes over.
    std::list<std::filesystem::path> deleted_;
    // The hidden name of the copy under way.
    std::string temporary_;
    FlushedFileFunction flushedFile_ = findFlushedFileFunction();
    handle::FileDescriptor directoryFd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    SpaceQuery spaceQuery_;
    LockCheck lockCheck_;
    PermissionSupport permissionSupport_ = PermissionSupport::held;
};

// The local time of the call, ISO 8601 with nanoseconds and the UTC offset, for example
// 2024-05-17T09:03:27.041275613+0200.
std::string makeTimestamp();
// The same into `text`, whose storage is used again: the cycle's time text allocates nothing.
void makeTimestamp(std::string& text);

} // namespace quellrec::app
