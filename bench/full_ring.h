#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace quellrec::bench {

// A destination in the state an unattended logger spends its life in: full, so that every
// store deletes the oldest file first. It holds one entry more than the ring keeps before a
// store (10001), and every variant that stores into it deletes one entry per store, so it
// stays full from run to run.
//
// The oldest entries are real copies of a stored file, as many as `budgetBytes` allows (all
// 10001 at 1e3), so that a deletion frees a measurement's blocks; above them lie the files
// the runs store, and last empty files that keep the count (their names sort after every
// stored name, so none of them is deleted while the runs' own files last).
void fillFullRing(const std::filesystem::path& directory, const std::vector<char>& storedBytes,
                  std::uintmax_t budgetBytes);

// The entries a full ring holds between stores.
std::size_t fullRingEntries();

// The entries of a destination that held `before` after `stores` stores with the ring's rule.
std::size_t entriesAfterStores(std::size_t before, int stores);

// A number for each run of the process, to keep the names of runs apart.
int nextRunNumber();

// Names that sort after the logger's (the current time) and before the ring's empty files:
// `run` keeps the names of different runs in one ring apart.
std::string storedNamePrefix(int run);

// The names in `directory`, oldest (lowest) first.
std::deque<std::string> sortedNames(const std::filesystem::path& directory);

} // namespace quellrec::bench
