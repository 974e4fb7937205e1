#pragma once

#include "failure/explanation.h"
#include "lsf/lsf.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quellrec::lsf::test {

// How opening a file failed: the exception's text, and the explanation it carries for the
// journal (empty when it has none).
struct LoadFailureText {
    std::string text;
    std::string explanation;
};

// The failure that opening `path` raises; "(loaded)" as its text when it opens.
inline LoadFailureText loadFailure(const std::filesystem::path& path, int openMode = 1) {
    try {
        LSF lsf(path.string(), openMode);
    } catch (const std::exception& e) {
        return {e.what(), failure::explanationOf(e)};
    }
    return {"(loaded)", ""};
}

// The text of the failure that opening `path` raises, or "(loaded)".
inline std::string loadError(const std::filesystem::path& path, int openMode = 1) {
    return loadFailure(path, openMode).text;
}

} // namespace quellrec::lsf::test
