#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quellrec::tools::lsf {

// A file of its own in the temporary directory (TMPDIR, else /tmp), removed
// again when the object goes. The tool opens such copies instead of the
// user's files, so that nothing it does while loading can change them.
// ToolError naming the directory and how to choose another when it cannot
// be used.
class ScratchFile {
public:
    explicit ScratchFile(std::span<const std::uint8_t> bytes);
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace quellrec::tools::lsf
