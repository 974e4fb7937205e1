#pragma once

#include <stdexcept>
#include <string>

// A setting that the instrument took with another value than the one asked
// for, found by reading the value back. It carries no library status. In the
// global namespace, like its companion ValueClippedException.
class ValueModifiedException : public std::runtime_error {
public:
    explicit ValueModifiedException(const std::string& detail);
};

namespace quellrec::config {

// Whether a read-back value matches the request: never with a NaN, two
// infinities when of the same sign, otherwise a difference strictly below
// the tolerance.
bool nearlyEqual(double actual, double requested, double tolerance);

} // namespace quellrec::config
