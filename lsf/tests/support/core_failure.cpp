/*
 * Sets an environment variable while an object lives, then puts back the earlier value or removes
 * the variable if there was none.
 */
#include "lsf/tests/support/core_failure.h"

#include <cstdlib>

namespace quellrec::lsf::test {

namespace {
constexpr const char* variable = "LUMVEX_CORE_FAIL";
}

CoreFailure::CoreFailure(const std::string& rules) {
    if (const char* value = std::getenv(variable)) {
        // Copied, because setenv may invalidate the pointer from getenv.
        previous_ = value;
    }
    setenv(variable, rules.c_str(), 1);
}

CoreFailure::~CoreFailure() {
    if (previous_) {
        setenv(variable, previous_->c_str(), 1);
    } else {
        unsetenv(variable);
    }
}

} // namespace quellrec::lsf::test
