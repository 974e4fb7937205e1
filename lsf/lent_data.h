#pragma once

#include <lumvex/core_riff.h>

#include <cstdint>

namespace quellrec::lsf {

// The function of this project's core library that takes a chunk's new data without copying
// them, the caller lending its bytes until the next flush (lumvex_core_riff_chunk_set_data_lent,
// lumvex/core_riff_extensions.h). A measurement's samples are then held once, not twice, and
// not copied before the flush writes them (40 MB: 2 to 3 ms of a 30 ms cycle here). The
// maker's library has no such function, so it is looked up at run time; where it is missing
// the samples are copied by lumvex_core_riff_chunk_set_data.
using LentDataFunction = int (*)(lumvex_core_riff_chunk, const void*, std::uint32_t, std::uint32_t);

// The function as the loaded core library offers it, or null.
LentDataFunction findLentDataFunction();

} // namespace quellrec::lsf
