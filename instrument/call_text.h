#pragma once

#include <fmt/format.h>

#include <bit>
#include <string>
#include <type_traits>

namespace Lumvex::Hardware {

// The name under which the hardware library exports the function at `address`, found through
// the dynamic linker, so that no call site has to spell it a second time; "a hardware-library
// function" where the linker cannot tell.
std::string functionName(const void* address);

// One value as the text of a call shows it: numbers in their shortest form that reads back,
// flags as true and false.
template <class Value>
std::string valueText(const Value& value) {
    return fmt::format("{}", value);
}

// A call as the explanation of its failure shows it: the function's name and its arguments in
// their C order, pointers (buffers and tables) left out as the library's trace leaves them out.
template <class Function, class... Arguments>
std::string callText(Function function, const Arguments&... arguments) {
    std::string text = functionName(std::bit_cast<const void*>(function)) + "(";
    const char* separator = "";
    [[maybe_unused]] const auto add = [&](const auto& argument) {
        if constexpr (!std::is_pointer_v<std::remove_cvref_t<decltype(argument)>>) {
            text += separator + valueText(argument);
            separator = ", ";
        }
    };
    (add(arguments), ...);
    return text + ")";
}

} // namespace Lumvex::Hardware
