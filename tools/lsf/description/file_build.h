#pragma once

#include "tools/lsf/description/description.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quellrec::tools::lsf {

// The bytes of the settings file that a description stands for: the root
// list "LSF " with the oscilloscope list "INST" and the generator list
// "AWG " when described (README.md gives the chunks and their order).
std::vector<std::uint8_t> buildFileBytes(const Description& description);

// Loads the file as the logger does; ToolError with the logger's reason when
// it would not load.
void checkLoadable(std::span<const std::uint8_t> bytes);

} // namespace quellrec::tools::lsf
