#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace quellrec::failure {

// What a failure's own text leaves out: which channel, setting, chunk or hardware call, and
// the values. It travels nested in the failure's exception (std::nested_exception), so the
// exception keeps its type and its what(), which the status record shows as they are, and
// the driver finds the explanation for the journal's line of that record.
class Explanation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws `error` with `explanation` nested in it; handlers for the error's type catch it as
// they would catch the error itself.
template <class Error>
[[noreturn]] void throwExplained(Error&& error, const std::string& explanation) {
    try {
        throw Explanation(explanation);
    } catch (const Explanation&) {
        std::throw_with_nested(std::forward<Error>(error));
    }
}

// The explanation that throwExplained nested in `error`; empty when there is none.
inline std::string explanationOf(const std::exception& error) {
    try {
        std::rethrow_if_nested(error);
    } catch (const Explanation& explanation) {
        return explanation.what();
    } catch (...) {
        // Something else nested in it explains nothing here.
    }
    return {};
}

} // namespace quellrec::failure
