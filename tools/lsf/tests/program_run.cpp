/*
 * Builds one shell command line from a prelude, a program and its arguments, runs it, and hands
 * back the exit status with the bytes of both redirected streams.
 */
#include "program_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace quellrec::tools::lsf {

namespace {

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        // The text it's becomes 'it'\''s': the open quote closes, an escaped quote follows, and a
        // new quote opens.
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

} // namespace

ToolTest::Result runProgram(const std::vector<std::string>& args, const std::string& scratch,
                            const std::string& prelude, const std::string& output) {
    return runCommand(LSF_TOOL_PATH, args, scratch, prelude, output);
}

ToolTest::Result runCommand(const std::string& program, const std::vector<std::string>& args,
                            const std::string& scratch, const std::string& prelude,
                            const std::string& output) {
    std::string command = prelude + " " + program;
    for (const std::string& arg : args) {
        command += " " + quoted(arg);
    }
    const std::string out = scratch + ".out";
    const std::string err = scratch + ".err";
    // A leftover file from an earlier run with the same scratch name would otherwise pass for this
    // run's output when `output` sends it elsewhere.
    std::filesystem::remove(out);
    command += " >" + quoted(output.empty() ? out : output) + " 2>" + quoted(err);
    const int status = std::system(command.c_str());
    ToolTest::Result result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = fileBytes(out);
    result.err = fileBytes(err);
    return result;
}

} // namespace quellrec::tools::lsf
