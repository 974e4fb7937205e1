#pragma once

#include "lsf/lsf.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quellrec::lsf::test {

// The text of the failure that opening `path` raises, or "(loaded)".
inline std::string loadError(const std::filesystem::path& path, int openMode = 1) {
    try {
        LSF lsf(path.string(), openMode);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(loaded)";
}

} // namespace quellrec::lsf::test
