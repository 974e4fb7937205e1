// Many short cycles with the destination at its limit of names: the directory never lists
// more than the limit plus the one new file, and the logger's memory and descriptors stay
// flat. reliability_soak_bench runs the same soak at any length.

#include "tests/reliability/support/soak_run.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace quellrec::reliability;

namespace {

TEST(Soak, ManyCyclesKeepNamesMemoryAndDescriptorsFlat) {
    const SoakFigures figures = soak(soakCycles);
    std::cout << describe(figures) << std::flush;
    EXPECT_EQ(soakFaults(figures, soakCycles), std::vector<std::string>{});
}

} // namespace
