// Many short cycles with the destination at its limit of names: the directory never lists
// more than the limit plus the one new file, and the logger's memory and descriptors stay
// flat. The full 100 000 cycles are the reliability_soak_bench program.

#include "tests/reliability/support/soak_run.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace reliability;

namespace {

constexpr std::size_t cycles = 10000;

// The sanitizer's allocator moves resident memory by several hundred KiB on its own; it
// finds leaks itself when the logger exits (a report fails the run).
#ifdef __SANITIZE_ADDRESS__
constexpr std::uint64_t allowedGrowthKiB = 4096;
#else
constexpr std::uint64_t allowedGrowthKiB = 1024;
#endif

TEST(Soak, ManyCyclesKeepNamesMemoryAndDescriptorsFlat) {
    const SoakFigures figures = soak(cycles);
    std::cout << describe(figures) << std::flush;
    ASSERT_EQ(figures.crash, "");
    EXPECT_EQ(figures.exitStatus, 0);
    EXPECT_EQ(figures.cycles, cycles);
    EXPECT_LE(figures.mostNames, 10001u);
    EXPECT_EQ(figures.namesAtEnd, 10001u);
    EXPECT_NE(figures.finiLine.find("\"open_handles\":0"), std::string::npos) << figures.finiLine;
    ASSERT_GT(figures.samples, 20u);
    // A leak of even a few bytes a cycle would show over the second half of the run.
    EXPECT_LE(figures.rssLateMaxKiB, figures.rssEarlyKiB + allowedGrowthKiB);
    // Nothing stays open for good; a store holds up to four files open for a moment (the
    // working file written, the copy's source and target, the copy synced).
    EXPECT_LE(figures.fdLate.least, figures.fdEarly.least);
    EXPECT_LE(figures.fdLate.most, figures.fdEarly.least + 4);
}

} // namespace
