#pragma once

#include "instrument/exceptions.h"

#include <type_traits>

// Calls a hardware-library function and checks the library's last status right after it,
// so a failed call raises its status exception; returns the call's result.
template <class Function, class... Arguments>
auto checkedCall(Function function, Arguments... arguments) {
    if constexpr (std::is_void_v<std::invoke_result_t<Function, Arguments...>>) {
        function(arguments...);
        Lumvex::Hardware::checkLastStatus();
    } else {
        const auto result = function(arguments...);
        Lumvex::Hardware::checkLastStatus();
        return result;
    }
}
