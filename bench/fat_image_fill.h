#pragma once

// Writes a FAT32 image's directory straight into the image file (before it is mounted), so a
// benchmark can start from a directory of thousands of files in seconds where filling it
// through fusefat takes hours. The entries are the ones fusefat itself writes: the long name,
// and the short alias "~N" (no other characters), in the order given; each file gets its own
// run of clusters, whose contents are left as they are (zero), because the store never reads
// them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quellrec::bench {

struct FilledEntry {
    std::string longName; // ASCII
    unsigned alias = 0;   // the short name "~alias"
    std::uint32_t bytes = 0;
};

// Replaces the root directory of the freshly made FAT32 image at `image` with `entries`, in
// slot order, and updates both FATs and the free-cluster count.
void fillRootDirectory(const std::filesystem::path& image, const std::vector<FilledEntry>& entries);

} // namespace quellrec::bench
