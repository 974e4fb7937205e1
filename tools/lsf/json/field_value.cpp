/*
 * Converts single settings values between JSON and the signed 64-bit integers that are stored, as
 * the field's FieldInfo directs. encodeFieldValue refuses with ToolError what the field cannot
 * hold; decodeFieldValue goes the other way and checks nothing.
 */
#include "tools/lsf/json/field_value.h"

#include "lsf/settings_record.h"
#include "tools/lsf/tool_error.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;

namespace {

std::int64_t integerOf(const Json& value) {
    // Asked first, because is_number_integer() is true for unsigned numbers too, and one above the
    // signed maximum would change its value if read as signed.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw ToolError(fmt::format("{} does not fit a signed 64-bit value", u));
        }
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // A real such as 1e4 is taken when it names a whole number exactly.
        const double d = value.get<double>();
        // The upper bound is exclusive: 2^63 is a double but one more than the largest int64. The
        // check precedes the cast, which is undefined out of range.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -0x1p63 && d < 0x1p63) {
            return static_cast<std::int64_t>(d);
        }
        throw ToolError(fmt::format("{} is not a whole number that fits 64 bits", value.dump()));
    }
    throw ToolError(fmt::format("{} is not an integer", value.dump()));
}

// Scales by 2^bits and rounds to the nearest integer: 1.3 with 8 fraction bits is 332.8, stored as
// 333.
std::int64_t encodeFixed(double real, int bits) {
    if (!std::isfinite(real)) {
        throw ToolError("the value is not a finite number");
    }
    const double scaled = std::round(std::ldexp(real, bits));
    if (scaled < -0x1p63 || scaled >= 0x1p63) {
        throw ToolError(fmt::format("{} is out of range for a value with {} fraction bits "
                                    "(magnitude below {})",
                                    real, bits, std::ldexp(1.0, 63 - bits)));
    }
    // Refuses a value that would silently turn into zero: 0.001 with 8 fraction bits scales to
    // 0.256 and rounds to 0.
    if (scaled == 0 && real != 0) {
        throw ToolError(fmt::format("{} is below the resolution of a value with {} fraction bits "
                                    "({})",
                                    real, bits, std::ldexp(1.0, -bits)));
    }
    return static_cast<std::int64_t>(scaled);
}

} // namespace

std::int64_t encodeFieldValue(const FieldInfo* field, const Json& value) {
    // {"raw": n} sets the stored integer itself, so neither the field's type nor its limits apply.
    if (value.is_object()) {
        if (value.size() != 1 || !value.contains("raw")) {
            throw ToolError("an object value must be {\"raw\": integer}");
        }
        return integerOf(value.at("raw"));
    }
    // Without a description there is no scale or limit to apply, so only whole numbers are taken.
    if (field == nullptr) {
        return integerOf(value);
    }
    switch (field->type) {
    case FieldType::Flag:
        if (!value.is_boolean()) {
            throw ToolError(fmt::format("{} is not true or false", value.dump()));
        }
        return value.get<bool>() ? 1 : 0;
    case FieldType::Integer: {
        const std::int64_t stored = integerOf(value);
        if (stored < field->minimum || stored > field->maximum) {
            throw ToolError(fmt::format("{} is out of range ({} to {})", stored, field->minimum,
                                        field->maximum));
        }
        return stored;
    }
    case FieldType::Fixed:
        if (!value.is_number()) {
            throw ToolError(fmt::format("{} is not a number", value.dump()));
        }
        return encodeFixed(value.get<double>(), field->fractionBits);
    }
    throw ToolError("unknown field type");
}

// Any nonzero flag reads as true, so a stored 2 comes back as 1 when encoded again. Without a
// field the integer is passed on as it is.
Json decodeFieldValue(const FieldInfo* field, std::int64_t stored) {
    if (field == nullptr) {
        return stored;
    }
    switch (field->type) {
    case FieldType::Flag:
        return stored != 0;
    case FieldType::Integer:
        return stored;
    case FieldType::Fixed:
        return fixedToDouble(stored, field->fractionBits);
    }
    return stored;
}

} // namespace quellrec::tools::lsf
