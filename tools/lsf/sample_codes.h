#pragma once

#include "tools/lsf/field_value.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The sample types of the type codes in format chunks (a generator's
// waveform, a channel's measurement), read with bit 0x2000 cleared as the
// logger does.
struct SampleCode {
    enum class Kind { Signed, Unsigned, Real };
    std::uint16_t code;
    std::string_view name;
    std::uint32_t bytes;
    Kind kind;
};

inline constexpr std::uint16_t typeCodeFlag = 0x2000;

const SampleCode* findSampleCode(std::uint16_t typeCode);
const SampleCode* findSampleCode(std::string_view name);

// Samples as numbers <-> their bytes, one after the other, little-endian.
// Throws ToolError for a sample that the type cannot hold.
std::vector<std::uint8_t> encodeSamples(const SampleCode& type, const Json& samples);
Json decodeSamples(const SampleCode& type, std::span<const std::uint8_t> bytes);
