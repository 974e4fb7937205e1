/*
 * Times bare sequences of system calls that store one file per round, as limits to hold the logger
 * against. A run builds one object that opens the working file and the directory and lists the
 * names once; each round then deletes what is too much, stores a file under a new name, and notes
 * that name after the clock has stopped. The list is not read again during a run, so nothing else
 * may change the directory meanwhile. A table ties each lifecycle to its printed name and its
 * command-line word.
 */
#include "bench/io_limits.h"

#include "app/file_copy.h"
#include "app/output_store.h"
#include "bench/full_ring.h"
#include "bench/scratch.h"
#include "bench/timing.h"

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace quellrec::bench {

using quellrec::app::openFile;
using quellrec::handle::FileDescriptor;

namespace fs = std::filesystem;

namespace {

std::string roundName(const std::string& prefix, int round) {
    char number[16];
    // Padded so that names sort in the order they are stored: round 12 after the prefix
    // "2050-000003-" gives "2050-000003-0000012.lsf".
    std::snprintf(number, sizeof number, "%07d.lsf", round);
    return prefix + number;
}

void copyAll(int from, int to, std::size_t bytes) {
    loff_t in = 0;
    loff_t out = 0;
    while (static_cast<std::size_t>(in) < bytes) {
        // The call may copy less than asked and advances both offsets itself, hence the loop. A
        // return of 0, from a source shorter than `bytes`, counts as a failure and so cannot loop
        // for ever.
        const ssize_t n =
            ::copy_file_range(from, &in, to, &out, bytes - static_cast<std::size_t>(in), 0);
        checkSystem(n > 0, "copy_file_range failed");
    }
}

class Round {
public:
    Round(const fs::path& directory, const fs::path& workingFile, const std::vector<char>& bytes)
        : directory_(directory), bytes_(bytes),
          working_(openFile(workingFile, O_RDWR | O_CREAT | O_TRUNC, 0644)),
          directoryFd_(openFile(directory, O_RDONLY | O_DIRECTORY)),
          names_(sortedNames(directory)) {
        // The working file exists before the first round, as the logger's does.
        writeAll(working_.get(), bytes_, 0);
    }

    // In a full ring, the oldest entry goes first, as the logger's ring deletes it.
    void makeRoom() {
        // Trims to the maximum, so the store that follows brings the directory to one more. With
        // fewer entries than that nothing is deleted, which is how a fresh directory behaves.
        while (names_.size() > quellrec::app::OutputStore::maximumNames) {
            checkSystem(::unlinkat(directoryFd_.get(), names_.front().c_str(), 0) == 0,
                        "cannot delete " + names_.front());
            names_.pop_front();
        }
    }
    // Appended without sorting, so the new names follow whatever was listed at the start; the next
    // run lists the directory anew, in sorted order.
    void stored(const std::string& name) { names_.push_back(name); }

    void writeSyncRename(const std::string& name) {
        const fs::path temporary = directory_ / ("." + name + ".part");
        FileDescriptor file = openFile(temporary, O_WRONLY | O_CREAT | O_EXCL, 0644);
        writeAll(file.get(), bytes_, 0);
        // Synced before the rename, so the final name never stands for contents that were not yet
        // flushed.
        checkSystem(::fsync(file.get()) == 0, "fsync failed");
        checkSystem(file.close() == 0, "close failed");
        checkSystem(::rename(temporary.c_str(), (directory_ / name).c_str()) == 0, "rename failed");
    }

    void rewriteCopySyncRename(const std::string& name, bool syncDirectory) {
        // The length is the same every round, so writing from the start replaces the old contents
        // without a truncation. This file is not synced; just the copy is.
        writeAll(working_.get(), bytes_, 0);
        const fs::path temporary = directory_ / ("." + name + ".part");
        FileDescriptor file = openFile(temporary, O_WRONLY | O_CREAT | O_EXCL, 0644);
        copyAll(working_.get(), file.get(), bytes_.size());
        checkSystem(::fsync(file.get()) == 0, "fsync failed");
        checkSystem(file.close() == 0, "close failed");
        checkSystem(::rename(temporary.c_str(), (directory_ / name).c_str()) == 0, "rename failed");
        if (syncDirectory) {
            // Syncing the file does not cover its directory entry; without this a crash could
            // still lose the rename.
            checkSystem(::fsync(directoryFd_.get()) == 0, "fsync of the directory failed");
        }
    }

    void naiveWriteSync(const std::string& name) {
        // Opened under its final name, so a reader can see it half written, and an interruption
        // leaves it that way.
        FileDescriptor file = openFile(directory_ / name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        writeAll(file.get(), bytes_, 0);
        checkSystem(::fsync(file.get()) == 0, "fsync failed");
        checkSystem(file.close() == 0, "close failed");
    }

private:
    fs::path directory_;
    // A reference, not a copy: the caller's bytes must outlive this object.
    const std::vector<char>& bytes_;
    FileDescriptor working_;
    FileDescriptor directoryFd_;
    std::deque<std::string> names_;
};

} // namespace

namespace {

struct LifecycleRow {
    Lifecycle lifecycle;
    const char* name;
    const char* word;
};

// A new lifecycle needs a row here, or looking up its name or word throws, and a case in the
// switch of timeLifecycle.
constexpr LifecycleRow lifecycleRows[] = {
    {Lifecycle::writeSyncRename, "(a) write+sync+rename", "a"},
    {Lifecycle::rewriteCopySyncRename, "(b) rewrite+copy+sync+rename", "b"},
    {Lifecycle::rewriteCopySyncRenameSyncDirectory, "(c) (b)+directory sync", "c"},
    {Lifecycle::naiveWriteSync, "naive new file+write+sync", "naive"},
};

const LifecycleRow& rowOf(Lifecycle lifecycle) {
    for (const LifecycleRow& row : lifecycleRows) {
        if (row.lifecycle == lifecycle) {
            return row;
        }
    }
    throw std::logic_error("a lifecycle without a row");
}

} // namespace

const char* lifecycleName(Lifecycle lifecycle) {
    return rowOf(lifecycle).name;
}

const char* lifecycleWord(Lifecycle lifecycle) {
    return rowOf(lifecycle).word;
}

Lifecycle lifecycleOfWord(const std::string& word) {
    for (const LifecycleRow& row : lifecycleRows) {
        if (word == row.word) {
            return row.lifecycle;
        }
    }
    throw std::invalid_argument("no lifecycle \"" + word + "\"");
}

std::vector<double> timeLifecycle(Lifecycle lifecycle, const fs::path& directory,
                                  const fs::path& workingFile, const std::vector<char>& bytes,
                                  int rounds, const std::string& namePrefix) {
    const std::size_t entriesBefore = countFiles(directory);
    // Opening the files, listing the names and the first write of the working file happen here,
    // outside the timed rounds.
    Round round(directory, workingFile, bytes);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(rounds));
    for (int index = 0; index < rounds; ++index) {
        const std::string name = roundName(namePrefix, index);
        const auto start = BenchClock::now();
        // Inside the timed part, because the logger's ring also pays for its deletion with every
        // store.
        round.makeRoom();
        switch (lifecycle) {
        case Lifecycle::writeSyncRename:
            round.writeSyncRename(name);
            break;
        case Lifecycle::rewriteCopySyncRename:
            round.rewriteCopySyncRename(name, false);
            break;
        case Lifecycle::rewriteCopySyncRenameSyncDirectory:
            round.rewriteCopySyncRename(name, true);
            break;
        case Lifecycle::naiveWriteSync:
            round.naiveWriteSync(name);
            break;
        }
        times.push_back(secondsSince(start));
        round.stored(name);
    }
    check(countFiles(directory) == entriesAfterStores(entriesBefore, rounds),
          std::string(lifecycleName(lifecycle)) + " left a wrong number of files");
    return times;
}

} // namespace quellrec::bench
