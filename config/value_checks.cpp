/*
 * Builds the message of the modified-value exception and decides whether a read-back value counts
 * as the requested one.
 */
#include "config/value_checks.h"

#include <cmath>
#include <limits>

ValueModifiedException::ValueModifiedException(const std::string& detail)
    : std::runtime_error("ValueModified: " + detail) {}

namespace quellrec::config {

bool nearlyEqual(double actual, double requested, double tolerance) {
    if (std::isnan(actual) || std::isnan(requested)) {
        return false;
    }
    constexpr double largest = std::numeric_limits<double>::max();
    // Infinity minus infinity is NaN, which is below no tolerance, so equal infinities must be
    // settled by sign first.
    if (std::fabs(actual) > largest && std::fabs(requested) > largest) {
        return std::signbit(actual) == std::signbit(requested);
    }
    return std::fabs(actual - requested) < tolerance;
}

} // namespace quellrec::config
