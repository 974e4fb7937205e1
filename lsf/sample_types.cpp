#include "lsf/sample_types.h"

#include <array>

namespace {

constexpr std::array measurementTypes{
    SampleType{16, 1, 0x2011},
    SampleType{32, 2, 0x2012},
    SampleType{256, 4, 0x2004},
    SampleType{512, 8, 0x2005},
};

constexpr std::array generatorTypes{
    SampleType{2, 2, 2},     SampleType{4, 4, 3},     SampleType{256, 4, 4},
    SampleType{512, 8, 5},   SampleType{16, 1, 0x11}, SampleType{32, 2, 0x12},
    SampleType{64, 4, 0x13}, SampleType{8, 8, 0x14},  SampleType{128, 8, 0x15},
};

constexpr std::uint16_t codeFlag = 0x2000;

} // namespace

const SampleType* findMeasurementSampleType(std::uint32_t rawType) {
    for (const auto& type : measurementTypes) {
        if (type.rawType == rawType) {
            return &type;
        }
    }
    return nullptr;
}

const SampleType* findGeneratorSampleType(std::uint16_t code) {
    const auto plain = static_cast<std::uint16_t>(code & ~codeFlag);
    for (const auto& type : generatorTypes) {
        if (type.typeCode == plain) {
            return &type;
        }
    }
    return nullptr;
}
