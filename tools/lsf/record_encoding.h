#pragma once

#include "tools/lsf/description.h"

#include <cstdint>
#include <vector>

// The bytes of a settings record chunk holding `fields`: header words 0 and
// 1, the field mask, word 3 (all 0 but the mask), then the values in
// ascending field order, each a little-endian 64-bit word.
std::vector<std::uint8_t> encodeRecord(const RecordFields& fields);
