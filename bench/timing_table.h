#pragma once

#include "bench/io_limits.h"
#include "bench/timing.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quellrec::bench {

// What one run of the timing table does.
enum class Work {
    logger,    // the logger's cycle, in this process, its working copy beside the destination
    service,   // the same with the working copy on tmpfs, as the service unit lays it out
    simulator, // the cycle's hardware-library calls alone
    a,
    b,
    c,
    naive,
    floor,        // (d), the design's floor, a C program of its own
    checkedFloor, // (e), the same with the checks the logger adds
};

// Where a run stores: a fresh directory, or a full ring (fillFullRing).
enum class Destination { fresh, fullRing };

struct Variant {
    Work work;
    Destination destination;
    auto operator<=>(const Variant&) const = default;
};

std::string variantName(const Variant& variant);
// The limit a run of `work` (a, b, c or naive) times; none for the others.
std::optional<Lifecycle> lifecycleOf(Work work);

// One record length on one file system.
struct BlockPlan {
    std::string fileSystem; // "disk" or "tmpfs"
    std::uint64_t recordLength = 0;
    int rounds = 0;      // cycles (rounds) per run
    int repetitions = 0; // runs of each variant, interleaved
    // Bytes of real measurement files the full ring may hold; 0: no full ring here.
    std::uintmax_t ringBudget = 0;
};

struct Block {
    BlockPlan plan;
    std::uintmax_t fileBytes = 0;
    std::map<Variant, RoundFigures> figures;
};

// Every variant of one block, `repetitions` times, each time in another order, so that no
// variant always follows the same one. `root` lies on the file system measured; `serviceRoot`,
// when not empty, on a tmpfs for the service layout's working copies.
Block measureBlock(const std::filesystem::path& root, const std::filesystem::path& serviceRoot,
                   const std::filesystem::path& settings, const BlockPlan& plan);

void checkSane(const Block& block);
void printBlock(const Block& block);
// The goals' figures: per destination, one row per block, ratios paired run by run.
void printSummary(const std::vector<Block>& blocks);

std::string milliseconds(double seconds);
std::string lengthText(std::uint64_t recordLength);

} // namespace quellrec::bench
