#pragma once

#include <cstdint>
#include <stdexcept>

namespace hwsim {

// The statuses this library leaves; the numbers are the library's own.
namespace status {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t valueClipped = 1;
inline constexpr std::int32_t unsuccessful = -1;
inline constexpr std::int32_t notSupported = -2;
inline constexpr std::int32_t invalidHandle = -3;
inline constexpr std::int32_t invalidValue = -4;
inline constexpr std::int32_t invalidChannel = -5;
inline constexpr std::int32_t invalidDeviceType = -7;
inline constexpr std::int32_t objectGone = -11;
inline constexpr std::int32_t notAvailable = -20;
inline constexpr std::int32_t invalidIndex = -22;
inline constexpr std::int32_t initializationFailed = -24;
inline constexpr std::int32_t libraryNotInitialized = -25;
} // namespace status

// The library's text for a status, or null for a code it has no text for.
const char* statusText(std::int32_t code);

// Thrown inside the library when a call fails; the C entry points turn it into
// the last status and a zero result.
class StatusError : public std::runtime_error {
public:
    explicit StatusError(std::int32_t code);
    std::int32_t code;
};

} // namespace hwsim
