#pragma once

// One opened RIFF file behind an object handle: its tree, and writing the
// tree back to the file.

#include "corelib/riff_file.h"
#include "corelib/riff_tree.h"

#include <filesystem>
#include <memory>

namespace lumvex_core {

enum class OpenMode : int {
    // Changes stay in memory; flushing them fails.
    ReadOnly = 0,
    // An existing file, read and written.
    ReadWrite = 1,
    // Like ReadWrite, but a missing file gives an empty tree that the first
    // flush creates.
    Create = 2,
};

class RiffFile {
public:
    // Reads and checks the tree; throws riff::FormatError for a bad layout,
    // std::system_error when the file cannot be opened or read.
    RiffFile(const std::filesystem::path& path, OpenMode mode);

    riff::Chunk& root() { return tree_.root(); }
    // Makes the file at the path hold exactly the tree: in place when only data
    // changed and the file is still the one read, else by writing a new file
    // next to it and renaming it over the old one.
    void flush();

    // The file the last flush left at the path (or the one opened), held open here: its
    // descriptor, size and st_mode as last seen. False before there is one.
    bool file(int& fd, std::uint64_t& size, std::uint32_t& mode) const;

private:
    // Whether the path still names the open file at the tree's size; notes its mode.
    bool sameFileOnDisk();
    void rewrite();

    std::filesystem::path path_;
    OpenMode mode_;
    // Null until the file exists (Create on a missing path).
    std::shared_ptr<riff::FileSource> file_;
    // The file's st_mode as the last look at it found it.
    mode_t fileMode_ = 0;
    riff::Tree tree_;
    // Kept from one flush to the next, so that a flush in place allocates nothing.
    riff::InPlaceWrites writes_;
    riff::GatheredWriter writer_;
};

} // namespace lumvex_core
