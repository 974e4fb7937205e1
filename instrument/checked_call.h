#pragma once

#include "instrument/call_text.h"
#include "instrument/exceptions.h"

#include <lumvex/hw.h>

#include <cstdint>
#include <string>
#include <type_traits>

namespace Lumvex::Hardware {

namespace CheckedCallDetail {

// The call, then the check of the status it left. A failed call raises the exception that
// checkLastStatus raises, explained by the call with its arguments and its result; the text
// is built only then, so a call that succeeds costs one status read more than the call.
template <bool refuseClipped, class Function, class... Arguments>
auto call(Function function, Arguments... arguments) {
    const auto check = [&](const auto&... result) {
        const std::int32_t status = lumvex_hw_get_last_status();
        if (status < 0 || (refuseClipped && status == LUMVEX_HW_STATUS_VALUE_CLIPPED)) {
            std::string text = callText(function, arguments...);
            ((text += " returned " + valueText(result)), ...);
            throwStatusOf(status, text);
        }
    };
    if constexpr (std::is_void_v<std::invoke_result_t<Function, Arguments...>>) {
        function(arguments...);
        check();
    } else {
        const auto result = function(arguments...);
        check(result);
        return result;
    }
}

} // namespace CheckedCallDetail

// Calls a hardware-library function and checks the library's last status right after it, as
// checkLastStatus does, so a failed call raises its status exception; returns the call's
// result.
template <class Function, class... Arguments>
auto checkedCall(Function function, Arguments... arguments) {
    return CheckedCallDetail::call<false>(function, arguments...);
}

// checkedCall, then the clipping check of checkValueClipped: a setting the instrument took only
// after clipping it raises ValueClippedException.
template <class Function, class... Arguments>
auto checkedClippedCall(Function function, Arguments... arguments) {
    return CheckedCallDetail::call<true>(function, arguments...);
}

} // namespace Lumvex::Hardware
