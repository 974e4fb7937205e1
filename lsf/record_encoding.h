#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace quellrec::lsf {

// The bytes of a new settings record chunk holding `fields` (field number ->
// stored value): header words 0 and 1, the field mask, word 3 (all 0 but the
// mask), then the values in ascending field order, each a little-endian
// 64-bit word.
std::vector<std::uint8_t> encodeRecord(const std::map<int, std::int64_t>& fields);

} // namespace quellrec::lsf
