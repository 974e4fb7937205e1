#pragma once

#include "lsf/sample_types.h"
#include "tools/lsf/json/field_value.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quellrec::tools::lsf {

// Samples as numbers <-> their bytes, one after the other, little-endian.
// Throws ToolError for a sample that the type cannot hold.
std::vector<std::uint8_t> encodeSamples(const quellrec::lsf::SampleType& type, const Json& samples);
Json decodeSamples(const quellrec::lsf::SampleType& type, std::span<const std::uint8_t> bytes);

} // namespace quellrec::tools::lsf
