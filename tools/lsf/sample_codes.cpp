/*
 * Converts samples between JSON numbers and raw bytes by a fixed table of sample types. A lookup
 * by code or name returns a pointer into that table, valid for the whole run, or null when nothing
 * matches; the caller passes the entry on to encode or decode an array, sample by sample. Bytes
 * are copied in the machine's own order, so the little-endian form relies on a little-endian host.
 */
#include "tools/lsf/sample_codes.h"

#include "tools/lsf/tool_error.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <limits>

namespace {

using Kind = SampleCode::Kind;

// The kind and byte count of a row choose the C++ type in both appendSample and decodeSample, so a
// new combination needs a branch in each.
constexpr std::array sampleTypes{
    SampleCode{2, "int16", 2, Kind::Signed},     SampleCode{3, "int32", 4, Kind::Signed},
    SampleCode{4, "float32", 4, Kind::Real},     SampleCode{5, "float64", 8, Kind::Real},
    SampleCode{17, "uint8", 1, Kind::Unsigned},  SampleCode{18, "uint16", 2, Kind::Unsigned},
    SampleCode{19, "uint32", 4, Kind::Unsigned}, SampleCode{20, "int64", 8, Kind::Signed},
    SampleCode{21, "uint64", 8, Kind::Unsigned},
};

template <class T>
void append(std::vector<std::uint8_t>& bytes, T value) {
    std::array<std::uint8_t, sizeof(T)> raw;
    std::memcpy(raw.data(), &value, sizeof(T));
    bytes.insert(bytes.end(), raw.begin(), raw.end());
}

// The span must hold at least sizeof(T) bytes. Copying avoids a misaligned access, as samples may
// start at any address.
template <class T>
T read(std::span<const std::uint8_t> bytes) {
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

template <class T>
void appendInteger(std::vector<std::uint8_t>& bytes, const Json& sample) {
    // Stays false for anything that is not a JSON integer, so 1.0 and "5" are refused like a
    // number out of range.
    bool fits = false;
    if (sample.is_number_unsigned()) {
        fits = sample.get<std::uint64_t>() <= std::numeric_limits<T>::max();
    } else if (sample.is_number_integer()) {
        const auto v = sample.get<std::int64_t>();
        // Signs are handled apart, because comparing a negative number with an unsigned limit
        // would convert it to a huge one. For int16, 40000 fails against 32767 and -40000 against
        // -32768; for an unsigned type every negative value fails.
        fits = v >= 0 ? static_cast<std::uint64_t>(v) <= std::numeric_limits<T>::max()
                      : std::numeric_limits<T>::is_signed &&
                            v >= static_cast<std::int64_t>(std::numeric_limits<T>::min());
    }
    if (!fits) {
        throw ToolError(fmt::format("{} is not a {}-bit {} integer", sample.dump(), 8 * sizeof(T),
                                    std::numeric_limits<T>::is_signed ? "signed" : "unsigned"));
    }
    append<T>(bytes, sample.is_number_unsigned() ? static_cast<T>(sample.get<std::uint64_t>())
                                                 : static_cast<T>(sample.get<std::int64_t>()));
}

void appendSample(const SampleCode& type, std::vector<std::uint8_t>& bytes, const Json& sample) {
    if (type.kind == Kind::Real) {
        if (!sample.is_number()) {
            throw ToolError(fmt::format("{} is not a number", sample.dump()));
        }
        const double value = sample.get<double>();
        if (type.bytes == 4) {
            // Checked before the cast, since converting a finite double beyond float's range is
            // undefined: 1e39 is refused. Lost digits are accepted, so 0.1 is stored as the
            // nearest float.
            if (std::isfinite(value) && std::abs(value) > std::numeric_limits<float>::max()) {
                throw ToolError(fmt::format("{} does not fit a 32-bit real", value));
            }
            append<float>(bytes, static_cast<float>(value));
        } else {
            append<double>(bytes, value);
        }
        return;
    }
    const bool isSigned = type.kind == Kind::Signed;
    switch (type.bytes) {
    // The table's only one-byte type is unsigned, so the sign is not asked for.
    case 1:
        return appendInteger<std::uint8_t>(bytes, sample);
    case 2:
        return isSigned ? appendInteger<std::int16_t>(bytes, sample)
                        : appendInteger<std::uint16_t>(bytes, sample);
    case 4:
        return isSigned ? appendInteger<std::int32_t>(bytes, sample)
                        : appendInteger<std::uint32_t>(bytes, sample);
    default:
        return isSigned ? appendInteger<std::int64_t>(bytes, sample)
                        : appendInteger<std::uint64_t>(bytes, sample);
    }
}

Json decodeSample(const SampleCode& type, std::span<const std::uint8_t> b) {
    const bool isSigned = type.kind == Kind::Signed;
    if (type.kind == Kind::Real) {
        // Widening a float is exact, so a stored 0.1 comes back as about 0.100000001, the value
        // the float really holds.
        return type.bytes == 4 ? Json(static_cast<double>(read<float>(b))) : Json(read<double>(b));
    }
    switch (type.bytes) {
    case 1:
        return read<std::uint8_t>(b);
    case 2:
        return isSigned ? Json(read<std::int16_t>(b)) : Json(read<std::uint16_t>(b));
    case 4:
        return isSigned ? Json(read<std::int32_t>(b)) : Json(read<std::uint32_t>(b));
    default:
        return isSigned ? Json(read<std::int64_t>(b)) : Json(read<std::uint64_t>(b));
    }
}

} // namespace

const SampleCode* findSampleCode(std::uint16_t typeCode) {
    // Clearing the flag lets 0x2002 and 2 both find int16.
    const auto code = static_cast<std::uint16_t>(typeCode & ~typeCodeFlag);
    for (const auto& type : sampleTypes) {
        if (type.code == code) {
            return &type;
        }
    }
    return nullptr;
}

const SampleCode* findSampleCode(std::string_view name) {
    for (const auto& type : sampleTypes) {
        // The match is exact, including case: "Int16" finds nothing.
        if (type.name == name) {
            return &type;
        }
    }
    return nullptr;
}

std::vector<std::uint8_t> encodeSamples(const SampleCode& type, const Json& samples) {
    if (!samples.is_array()) {
        throw ToolError("the samples must be an array of numbers");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * type.bytes);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        try {
            appendSample(type, bytes, samples[i]);
        } catch (const ToolError& e) {
            // Adds the position, counted from 0, to the message of the sample that failed.
            throw ToolError(fmt::format("sample {}: {}", i, e.what()));
        }
    }
    return bytes;
}

Json decodeSamples(const SampleCode& type, std::span<const std::uint8_t> bytes) {
    Json samples = Json::array();
    // Bytes at the end that do not fill a sample are left out: 7 bytes of int16 give 3 samples.
    for (std::size_t at = 0; at + type.bytes <= bytes.size(); at += type.bytes) {
        samples.push_back(decodeSample(type, bytes.subspan(at, type.bytes)));
    }
    return samples;
}
