#pragma once

#include "lsf/lsf.h"
#include "tools/lsf/files/scratch_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// A user's file opened with the logger's own loading code, on a private copy
// so that the file itself is never changed. Construction throws ToolError
// naming the path for a file that cannot be read, whose chunk tree is
// damaged, or that the logger would not load.
class LoadedFile {
public:
    explicit LoadedFile(const std::string& path);
    LoadedFile(const LoadedFile&) = delete;
    LoadedFile& operator=(const LoadedFile&) = delete;

    const std::string& path() const { return path_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    quellrec::lsf::LSF& lsf() { return *lsf_; }

private:
    // Destroyed in reverse: the opened file before its copy.
    std::string path_;
    std::vector<std::uint8_t> bytes_;
    ScratchFile copy_;
    std::optional<quellrec::lsf::LSF> lsf_;
};

} // namespace quellrec::tools::lsf
