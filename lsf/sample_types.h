#pragma once

#include <cstdint>
#include <string_view>

namespace quellrec::lsf {

// One sample type: the code a format chunk ("FMT " of a generator's waveform
// or of a channel's measurement) stores for it, its name, the bytes one
// sample takes, how its bytes read, and the hardware library's raw data type.
struct SampleType {
    enum class Kind { Signed, Unsigned, Real };
    std::uint16_t code; // without bit 0x2000
    std::string_view name;
    std::uint32_t bytesPerSample;
    Kind kind;
    std::uint32_t rawType;
    bool measured; // whether a measurement stores samples of this type
};

// A flag bit of stored type codes that says nothing about the samples.
inline constexpr std::uint16_t typeCodeFlag = 0x2000;

// The code written into a channel's "FMT ": always with the flag bit.
constexpr std::uint16_t measurementTypeCode(const SampleType& type) {
    return static_cast<std::uint16_t>(type.code | typeCodeFlag);
}

// Raw data types whose samples a measurement stores; null for any other.
const SampleType* findMeasurementSampleType(std::uint32_t rawType);

// The sample type of a stored code; bit 0x2000 of `code` is ignored. Null
// for an unknown code (0 means no waveform).
const SampleType* findSampleType(std::uint16_t code);
// By name ("int16", "float64", ...); null for an unknown name.
const SampleType* findSampleType(std::string_view name);

} // namespace quellrec::lsf
