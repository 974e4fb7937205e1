#pragma once

#include "instrument/exceptions.h"

#include <type_traits>

namespace Lumvex::Hardware {

// Calls a hardware-library function and checks the library's last status right after it,
// so a failed call raises its status exception; returns the call's result.
template <class Function, class... Arguments>
auto checkedCall(Function function, Arguments... arguments) {
    if constexpr (std::is_void_v<std::invoke_result_t<Function, Arguments...>>) {
        function(arguments...);
        checkLastStatus();
    } else {
        const auto result = function(arguments...);
        checkLastStatus();
        return result;
    }
}

} // namespace Lumvex::Hardware
