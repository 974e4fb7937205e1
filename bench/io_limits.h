#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quellrec::bench {

// What any logger on this file system must at least do per measurement file, each with
// the logger's file lifecycle: a new name every round, written under a temporary name and
// renamed into place, never a name used again.
enum class Lifecycle {
    // (a) the file's bytes written once to a new file, synced, renamed.
    writeSyncRename,
    // (b) the working file rewritten in place (not synced), copied to a new file, the copy
    // synced and renamed: the least a design with a working copy can do.
    rewriteCopySyncRename,
    // (c) (b) and a sync of the directory, so the rename itself is on disk.
    rewriteCopySyncRenameSyncDirectory,
    // What a user's first loop would do: a new file under its final name, written, synced.
    naiveWriteSync,
};

const char* lifecycleName(Lifecycle lifecycle);
// The word that names it on the benchmark's command line ("a", "b", "c", "naive"), and back.
const char* lifecycleWord(Lifecycle lifecycle);
Lifecycle lifecycleOfWord(const std::string& word);

// Times `rounds` rounds of `lifecycle` storing `bytes` into `directory` (with the working
// file `workingFile` where the lifecycle has one) under names that begin with `namePrefix`;
// one time per round, in seconds. In a full ring (fillFullRing) each round first deletes the
// oldest entry, as the logger's ring does.
std::vector<double> timeLifecycle(Lifecycle lifecycle, const std::filesystem::path& directory,
                                  const std::filesystem::path& workingFile,
                                  const std::vector<char>& bytes, int rounds,
                                  const std::string& namePrefix);

} // namespace quellrec::bench
