#pragma once

// What both fuzzers do with a file: load it as an LSF, use it as the logger
// does, flush it and load the flushed file again.

#include <string>

namespace quellrec::fuzz {

// A scratch file of this process, under /dev/shm when it can be written.
const std::string& scratchPath();

// Loads and uses the file at `path`; failures must be exceptions that name
// their cause. A file that loaded and was flushed must load again. Anything
// else aborts the process.
void loadAndUse(const std::string& path);

} // namespace quellrec::fuzz
