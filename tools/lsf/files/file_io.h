#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// All bytes of a file; ToolError naming the path when it cannot be read.
std::vector<std::uint8_t> readFileBytes(const std::string& path);
// The same into `bytes`, whose memory is used again: for reading many files.
void readFileInto(const std::string& path, std::vector<std::uint8_t>& bytes);

// Refuses (ToolError) an output that names the input file, however spelt or
// linked, or whose temporary name beside it does: writing it would replace
// what the command reads.
void refuseOutputOverInput(const std::string& input, const std::string& output);

// Writes all bytes to the open file; std::system_error when that fails.
void writeAll(int fd, std::span<const std::uint8_t> bytes);

// Writes the file under a temporary name beside it, flushes it to the disk
// and then renames it, so that a failure (ToolError naming the path) leaves
// any earlier file of that name as it was.
void replaceFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The temporary name beside an output, "OUTPUT.partial", that it is written
// under.
std::string partialName(const std::string& output);

// The temporary file beside an output, partialName(output), that the output is
// written under: removed again when the object goes, unless commit() has
// flushed it to the disk and renamed it to the output. For replaceFile, and
// for an output that a library writes itself under path().
class PartialOutput {
public:
    explicit PartialOutput(std::string output);
    PartialOutput(const PartialOutput&) = delete;
    PartialOutput& operator=(const PartialOutput&) = delete;
    ~PartialOutput();

    // The temporary name.
    const std::string& path() const { return partial_; }
    // Flushes the finished, closed temporary file to the disk and renames it
    // to the output; ToolError naming the output when either fails.
    void commit();

private:
    std::string output_;
    std::string partial_;
    bool committed_ = false;
};

} // namespace quellrec::tools::lsf
