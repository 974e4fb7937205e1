#pragma once

#include "testsupport/temp_dir.h"
#include "tools/lsf/json/field_value.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// A temporary directory of its own per test and the lsf commands run
// in-process on files in it.
class ToolTest : public ::testing::Test {
public:
    struct Result {
        int status = 0;
        std::string out;
        std::string err;
    };

protected:
    std::string path(const std::string& name) const { return dir_.file(name).string(); }
    std::string writeFile(const std::string& name, const std::string& content) const;
    // `terminal`: standard error as if it showed on a terminal.
    Result run(const std::vector<std::string>& args, bool terminal = false) const;
    // Builds `description` into a file; fails the test when that does not work.
    std::string build(const Json& description, const std::string& name = "built.lsf") const;
    // `lsf dump --json` of the file, parsed.
    Json dump(const std::string& file) const;

private:
    testsupport::TempDir dir_{"lsf-test"};
};

// All bytes of a file; empty when there is no such file.
std::string fileBytes(const std::string& file);

// The hidden entries beside an output that carry its name (".NAME..."): the
// temporary files that the tool writes an output under, left over.
std::vector<std::string> leftoversBeside(const std::string& output);
// The names in a directory.
std::set<std::string> entriesOf(const std::string& directory);

// The fields of a dumped record as number -> entry.
const Json& fieldOf(const Json& record, int number);

// A fault is one line "lsf: ..." holding `fragment` on standard error,
// nothing on standard output, and status 1.
void expectOneFault(const ToolTest::Result& result, const std::string& fragment);

// Calls `check` with every `stride`-th truncation of `good` and
// with every single byte of it changed.
void forEachDamage(const std::string& good, std::size_t stride,
                   const std::function<void(const std::string&)>& check);

} // namespace quellrec::tools::lsf
