#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hwsim {

// The last status of the calling thread and the text that goes with it.
// `text` absent: the library's own text for the code (or null).
void setLastStatus(std::int32_t code, const std::optional<std::string>& text = std::nullopt);
std::int32_t lastStatus();
const char* lastStatusText();

} // namespace hwsim
