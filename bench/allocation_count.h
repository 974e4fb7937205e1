#pragma once

#include <cstdint>

namespace quellrec::bench {

// Allocations made in this process so far through operator new, which every program and
// library part here that allocates per cycle uses (std::string, std::vector, std::list, fmt).
// The benchmark's own operator new counts them (allocation_count.cpp), so that the logger's
// allocations per cycle are counted, not guessed.
std::uint64_t allocationCount();

} // namespace quellrec::bench
