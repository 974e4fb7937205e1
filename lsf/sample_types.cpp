/*
 * Looks up sample types in one fixed table, by stored code, by name or by raw data type. The three
 * public functions hand a test to findType(), which returns the first row that passes or null, and
 * the pointer stays valid for the whole run because the table is static.
 */
#include "lsf/sample_types.h"

#include <array>

namespace quellrec::lsf {

namespace {

using Kind = SampleType::Kind;

constexpr std::array sampleTypes{
    SampleType{2, "int16", 2, Kind::Signed, 2, false},
    SampleType{3, "int32", 4, Kind::Signed, 4, false},
    SampleType{4, "float32", 4, Kind::Real, 256, true},
    SampleType{5, "float64", 8, Kind::Real, 512, true},
    SampleType{0x11, "uint8", 1, Kind::Unsigned, 16, true},
    SampleType{0x12, "uint16", 2, Kind::Unsigned, 32, true},
    SampleType{0x13, "uint32", 4, Kind::Unsigned, 64, false},
    SampleType{0x14, "int64", 8, Kind::Signed, 8, false},
    SampleType{0x15, "uint64", 8, Kind::Unsigned, 128, false},
};

template <class Matches>
const SampleType* findType(Matches matches) {
    for (const auto& type : sampleTypes) {
        if (matches(type)) {
            return &type;
        }
    }
    return nullptr;
}

} // namespace

const SampleType* findMeasurementSampleType(std::uint32_t rawType) {
    // A row that is not measured counts as unknown here: raw type 2 gives null although int16 has
    // it.
    return findType(
        [rawType](const SampleType& type) { return type.measured && type.rawType == rawType; });
}

const SampleType* findSampleType(std::uint16_t code) {
    // Clears one bit and no other: 0x2011 becomes 0x11 and finds uint8, while 0x4011 matches no
    // row.
    const auto plain = static_cast<std::uint16_t>(code & ~typeCodeFlag);
    return findType([plain](const SampleType& type) { return type.code == plain; });
}

const SampleType* findSampleType(std::string_view name) {
    return findType([name](const SampleType& type) { return type.name == name; });
}

} // namespace quellrec::lsf
