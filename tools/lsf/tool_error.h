#pragma once

#include "failure/explanation.h"

#include <stdexcept>
#include <string>

namespace quellrec::tools::lsf {

// A fault of the input (description, file, command line) that the tool
// reports in one line on standard error before it ends with status 1.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why the logger's loading code refused a file: its message, with the explanation that the
// logger keeps for its journal (which setting, chunk or list), since the tool's one line is
// all its user sees.
inline std::string loadFailureText(const std::exception& error) {
    const std::string message = error.what();
    const std::string explanation = failure::explanationOf(error);
    if (explanation.empty()) {
        return message;
    }
    return message.empty() ? explanation : message + " (" + explanation + ")";
}

} // namespace quellrec::tools::lsf
