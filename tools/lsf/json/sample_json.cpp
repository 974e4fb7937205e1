/*
 * Turns a JSON array of numbers into packed sample bytes and back, the sample type's kind and
 * width choosing the C++ type of each element. encodeSamples passes the elements to appendSample,
 * which checks the range and appends the bytes; decodeSamples cuts the bytes into pieces for
 * decodeSample. Both directions must pick the same C++ type for a kind and width, or values would
 * change on a round trip. Integer widths other than 1, 2 and 4, and real widths other than 4, are
 * handled as 8 bytes.
 */
#include "tools/lsf/json/sample_json.h"

#include "tools/lsf/tool_error.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <limits>

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;

namespace {

using Kind = SampleType::Kind;

// Copies the value in the machine's own byte order, so the little-endian layout rests on a
// little-endian host.
template <class T>
void append(std::vector<std::uint8_t>& bytes, T value) {
    std::array<std::uint8_t, sizeof(T)> raw;
    std::memcpy(raw.data(), &value, sizeof(T));
    bytes.insert(bytes.end(), raw.begin(), raw.end());
}

// Takes sizeof(T) bytes without checking the length, so the span must hold that many.
template <class T>
T read(std::span<const std::uint8_t> bytes) {
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

// Refuses what T cannot hold before a cast could wrap it: for a signed 16-bit T, -32768 and 32767
// pass, 32768 does not. A real such as 3.0 matches neither branch and is refused too.
template <class T>
void appendInteger(std::vector<std::uint8_t>& bytes, const Json& sample) {
    bool fits = false;
    // is_number_integer is also true for unsigned values, so this test comes first: a value above
    // the int64 maximum would be misread as signed.
    if (sample.is_number_unsigned()) {
        fits = sample.get<std::uint64_t>() <= std::numeric_limits<T>::max();
    } else if (sample.is_number_integer()) {
        const auto v = sample.get<std::int64_t>();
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

void appendSample(const SampleType& type, std::vector<std::uint8_t>& bytes, const Json& sample) {
    if (type.kind == Kind::Real) {
        if (!sample.is_number()) {
            throw ToolError(fmt::format("{} is not a number", sample.dump()));
        }
        const double value = sample.get<double>();
        if (type.bytesPerSample == 4) {
            // 1e39 is beyond the largest float, about 3.4e38, and is refused; infinities and NaN
            // pass, as a float can hold them.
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
    switch (type.bytesPerSample) {
    // One byte is unsigned whatever the integer kind, here as in decodeSample: 200 is stored, -1
    // is refused.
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

Json decodeSample(const SampleType& type, std::span<const std::uint8_t> b) {
    const bool isSigned = type.kind == Kind::Signed;
    if (type.kind == Kind::Real) {
        return type.bytesPerSample == 4 ? Json(static_cast<double>(read<float>(b)))
                                        : Json(read<double>(b));
    }
    switch (type.bytesPerSample) {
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

std::vector<std::uint8_t> encodeSamples(const SampleType& type, const Json& samples) {
    if (!samples.is_array()) {
        throw ToolError("the samples must be an array of numbers");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * type.bytesPerSample);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        try {
            appendSample(type, bytes, samples[i]);
        } catch (const ToolError& e) {
            // Adds the index, counted from 0: "sample 2: 70000 is not a 16-bit unsigned integer".
            throw ToolError(fmt::format("sample {}: {}", i, e.what()));
        }
    }
    return bytes;
}

Json decodeSamples(const SampleType& type, std::span<const std::uint8_t> bytes) {
    Json samples = Json::array();
    // Stops before an incomplete last sample: 7 bytes of 2-byte samples give 3 numbers, and the
    // last byte is left out. bytesPerSample must be above 0 for the loop to advance.
    for (std::size_t at = 0; at + type.bytesPerSample <= bytes.size(); at += type.bytesPerSample) {
        samples.push_back(decodeSample(type, bytes.subspan(at, type.bytesPerSample)));
    }
    return samples;
}

} // namespace quellrec::tools::lsf
