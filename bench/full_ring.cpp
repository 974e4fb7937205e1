/*
 * Builds destination directories that hold one entry more than the store's maximum, and makes the
 * names whose sort order decides what is deleted next. Real copies begin with 2000, the runs'
 * files with 2050 and the empty files with 2099, so deleting the lowest name first uses them up in
 * that order.
 */
#include "bench/full_ring.h"

#include "app/output_store.h"
#include "bench/scratch.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quellrec::bench {

namespace fs = std::filesystem;

namespace {

std::string ringName(const char* date, std::size_t index) {
    char name[64];
    // Nine padded digits make text order equal to number order: index 12 ends in
    // "-000000012+0000_10001.lsf".
    std::snprintf(name, sizeof name, "%s-%09zu+0000_10001.lsf", date, index);
    return name;
}

} // namespace

std::size_t fullRingEntries() {
    return quellrec::app::OutputStore::maximumNames + 1;
}

std::size_t entriesAfterStores(std::size_t before, int stores) {
    // A store trims before it adds, so with a limit of 10001, 10000 entries and 5 stores give
    // 10001. Without a store nothing is trimmed, and the count stays as it was.
    return stores == 0 ? before
                       : std::min(before + static_cast<std::size_t>(stores), fullRingEntries());
}

int nextRunNumber() {
    static int run = 0;
    return run++;
}

std::string storedNamePrefix(int run) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "2050-%06d-", run);
    return prefix;
}

void fillFullRing(const fs::path& directory, const std::vector<char>& storedBytes,
                  std::uintmax_t budgetBytes) {
    makeEmptyDirectory(directory);
    const std::size_t entries = fullRingEntries();
    // At least one copy, at most a whole ring: 1 GiB and files of 40,000,000 bytes give 26. An
    // empty stored file counts as one byte, which avoids a division by zero.
    const std::size_t copies = std::clamp<std::size_t>(
        static_cast<std::size_t>(budgetBytes / std::max<std::size_t>(storedBytes.size(), 1)), 1,
        entries);
    for (std::size_t index = 0; index < entries; ++index) {
        const bool copy = index < copies;
        const fs::path path =
            directory / ringName(copy ? "2000-01-01T00-00-00" : "2099-12-31T23-59-59", index);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        checkSystem(fd >= 0, "cannot create " + path.string());
        if (copy) {
            writeAll(fd, storedBytes, 0);
        }
        checkSystem(::close(fd) == 0, "close failed");
    }
    // On disk before the runs, so that no run pays for the ring's writeback.
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // syncfs flushes the whole file system that holds the directory, not just these files.
    checkSystem(fd >= 0 && ::syncfs(fd) == 0, "cannot sync the ring");
    ::close(fd);
    check(countFiles(directory) == entries, "the ring does not hold its entries");
}

std::deque<std::string> sortedNames(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return {names.begin(), names.end()};
}

} // namespace quellrec::bench
