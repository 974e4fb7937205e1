#pragma once

#include "tool_fixture.h"

#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// Runs the lsf program itself through the shell, as a user would: `prelude`
// is shell text put before the command (variables such as "NAME=value", or
// commands ending in ";"). Standard output and error go through files named
// after `scratch`, or standard output to `output` where given (such as
// /dev/full; the result's `out` is then empty).
ToolTest::Result runProgram(const std::vector<std::string>& args, const std::string& scratch,
                            const std::string& prelude = "", const std::string& output = "");

// The same for another program, such as a tool that reads what lsf wrote.
ToolTest::Result runCommand(const std::string& program, const std::vector<std::string>& args,
                            const std::string& scratch, const std::string& prelude = "",
                            const std::string& output = "");

} // namespace quellrec::tools::lsf
