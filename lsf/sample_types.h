#pragma once

#include <cstdint>

// One sample type: the hardware library's raw data type, the bytes one
// sample takes, and the code the file stores for it.
struct SampleType {
    std::uint32_t rawType;
    std::uint32_t bytesPerSample;
    std::uint16_t typeCode;
};

// Raw data types whose samples a measurement stores (the code is the one
// written into the channel's "FMT "); null for any other.
const SampleType* findMeasurementSampleType(std::uint32_t rawType);

// The sample type of a generator waveform code; bit 0x2000 of `code` is
// ignored. Null for an unknown code (0 means no waveform).
const SampleType* findGeneratorSampleType(std::uint16_t code);
