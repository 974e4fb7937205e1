#pragma once

#include "handle/file_descriptor.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quellrec::tools::lsf {

// All bytes of a file; ToolError naming the path when it cannot be read.
std::vector<std::uint8_t> readFileBytes(const std::string& path);
// The same into `bytes`, whose memory is used again: for reading many files.
void readFileInto(const std::string& path, std::vector<std::uint8_t>& bytes);

// Refuses (ToolError) an output that names the input file, however spelt or
// linked: writing it would replace what the command reads.
void refuseOutputOverInput(const std::string& input, const std::string& output);

// A new file under a name of its own: `pattern` ends in "XXXXXX", which
// mkstemp replaces, so `pattern` then holds the name. Made with O_EXCL, so it
// is never a file or a link that was there before, however the name was
// guessed; mode 0600. std::system_error when it cannot be made.
handle::FileDescriptor createUniqueFile(std::string& pattern);

// Writes all bytes to the open file; std::system_error when that fails.
void writeAll(int fd, std::span<const std::uint8_t> bytes);

// Writes the file through a PartialOutput: a failure (ToolError naming the
// path) leaves any earlier file of that name as it was.
void replaceFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The temporary file that an output is written under, made beside it (so that
// the rename stays in one file system) with a name of its own,
// ".OUTPUT.partial-XXXXXX", by createUniqueFile: another user who may write
// the directory cannot have put a link there that the output would be
// written through. Its mode is what an output created with open() would get,
// 0666 less the umask. Removed again when the object goes, unless commit()
// has flushed it to the disk and renamed it to the output.
class PartialOutput {
public:
    explicit PartialOutput(std::string output);
    PartialOutput(const PartialOutput&) = delete;
    PartialOutput& operator=(const PartialOutput&) = delete;
    ~PartialOutput();

    // The open temporary file, to write the output to.
    int fd() const { return file_.get(); }
    // The temporary's name in the directory.
    const std::string& name() const { return partial_; }
    // For a library that opens its output by name: a path that opens this
    // very file through the descriptor held (/proc/self/fd/N), whatever has
    // been put at the temporary's name since.
    std::string path() const;
    // Flushes the temporary file to the disk, closes it and renames it to the
    // output; ToolError naming the output when any of it fails.
    void commit();

private:
    std::string output_;
    std::string partial_;
    handle::FileDescriptor file_;
};

} // namespace quellrec::tools::lsf
