#pragma once

#include <stdexcept>

namespace quellrec::tools::lsf {

// A fault of the input (description, file, command line) that the tool
// reports in one line on standard error before it ends with status 1.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quellrec::tools::lsf
