#pragma once

#include "status_codes.h"

#include <cmath>

namespace hwsim {

// Values a setter refuses with "invalid value".
inline double requireFinite(double value) {
    if (!std::isfinite(value)) {
        throw StatusError(status::invalidValue);
    }
    return value;
}

inline double requirePositive(double value) {
    if (!(value > 0.0) || !std::isfinite(value)) {
        throw StatusError(status::invalidValue);
    }
    return value;
}

} // namespace hwsim
