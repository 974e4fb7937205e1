#pragma once

// Lets tests make chosen calls of the C functions fail, through the
// environment variable LUMVEX_CORE_FAIL (syntax in corelib/README.md).

#include <string_view>

namespace lumvex_core {

// Counts this call of `function` and tells whether it is to fail.
bool injectedFailure(std::string_view function);

} // namespace lumvex_core
