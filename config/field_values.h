#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace quellrec::config {

// How a field's value, as the catalog reads it (a flag, a stored integer
// or a fixed-point real), becomes the value a library setter takes. Each
// converter has the exact parameter type of its setters.
namespace FieldValue {

// Flags and reals the setter takes as they are.
inline constexpr auto asRead = [](auto value) { return value; };

inline std::uint8_t low8(std::int64_t value) {
    return static_cast<std::uint8_t>(value);
}
inline std::uint32_t low32(std::int64_t value) {
    return static_cast<std::uint32_t>(value);
}
inline std::uint64_t bits64(std::int64_t value) {
    return static_cast<std::uint64_t>(value);
}

// Reals rounded to whole nanoseconds or picoseconds (halves away from
// zero): the instrument is asked for the decimal value the user set, not for
// the tail of the binary fraction.
inline double roundedToNano(double value) {
    return std::round(value * 1e9) * 1e-9;
}
inline double roundedToPico(double value) {
    return std::round(value * 1e12) * 1e-12;
}

// A value that is set only when positive; otherwise the setting is skipped.
inline std::optional<double> positiveOnly(double value) {
    return value > 0 ? std::optional<double>(value) : std::nullopt;
}
// A code map: the listed values pass unchanged, every other value becomes
// `fallback`.
template <class Result, Result fallback, std::int64_t... kept>
Result keptOr(std::int64_t value) {
    return ((value == kept) || ...) ? static_cast<Result>(value) : fallback;
}

inline constexpr auto coupling = keptOr<std::uint64_t, 0, 1, 2, 4, 8, 16>;
inline constexpr auto measureMode = keptOr<std::uint32_t, 0, 1, 2>;
inline constexpr auto clockSource = keptOr<std::uint32_t, 2, 1>;
inline constexpr auto clockOutput = keptOr<std::uint32_t, 1, 2, 4>;
// 3 is not a mode of its own: it falls back like any unknown value.
inline constexpr auto autoResolutionMode = keptOr<std::uint32_t, 0, 1, 2, 4>;
inline constexpr auto levelMode = keptOr<std::uint32_t, 0, 1, 2>;
inline constexpr auto condition = keptOr<std::uint32_t, 0, 1, 2, 4, 8, 16>;

} // namespace FieldValue

} // namespace quellrec::config
