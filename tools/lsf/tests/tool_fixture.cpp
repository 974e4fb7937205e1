/*
 * Runs the lsf tool in-process for tests and inspects what it leaves behind. Building a file from
 * JSON and dumping one back both go through the same run, which captures the status and both
 * output streams. The free functions look into directories and dumped records, check the form of a
 * reported fault and produce damaged copies of good input.
 */
#include "tool_fixture.h"

#include "testsupport/files.h"
#include "tools/lsf/cli.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace quellrec::tools::lsf {

std::string ToolTest::writeFile(const std::string& name, const std::string& content) const {
    testsupport::writeFile(path(name), content);
    return path(name);
}

ToolTest::Result ToolTest::run(const std::vector<std::string>& args, bool terminal) const {
    // Holds pointers into the strings of args, which outlive the call; "lsf" takes the place of
    // the program name.
    std::vector<const char*> argv{"lsf"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    Result result;
    result.status = runLsfTool(static_cast<int>(argv.size()), argv.data(), out, err, terminal);
    result.out = out.str();
    result.err = err.str();
    return result;
}

std::string ToolTest::build(const Json& description, const std::string& name) const {
    const std::string input = writeFile(name + ".json", description.dump());
    const Result result = run({"build", input, "-o", path(name)});
    // These checks do not stop the test, so the path comes back even after a failed build. Any
    // output on standard error counts as a failure, even with status 0.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return path(name);
}

Json ToolTest::dump(const std::string& file) const {
    const Result result = run({"dump", "--json", file});
    EXPECT_EQ(result.status, 0) << result.err;
    try {
        return Json::parse(result.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "dump --json is not JSON: " << e.what();
        return nullptr;
    }
}

std::vector<std::string> leftoversBeside(const std::string& output) {
    const std::filesystem::path target(output);
    // For "dir/x.lsf" this is ".x.lsf", which matches ".x.lsf.1" but not the output itself.
    const std::string hidden = "." + target.filename().string();
    std::vector<std::string> found;
    for (const std::string& name :
         entriesOf(target.has_parent_path() ? target.parent_path().string() : ".")) {
        if (name.starts_with(hidden)) {
            found.push_back(name);
        }
    }
    return found;
}

std::set<std::string> entriesOf(const std::string& directory) {
    std::set<std::string> names;
    std::error_code ignored;
    // With an error code, a directory that cannot be opened gives an empty set instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string fileBytes(const std::string& file) {
    return testsupport::readFileIfExists(file);
}

const Json& fieldOf(const Json& record, int number) {
    for (const Json& field : record) {
        if (field.at("number") == number) {
            return field;
        }
    }
    // Static, so that the returned reference stays valid. A found field is a reference into the
    // record, which must therefore outlive its use.
    static const Json missing;
    ADD_FAILURE() << "no field " << number << " in " << record.dump();
    return missing;
}

void expectOneFault(const ToolTest::Result& result, const std::string& fragment) {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("lsf: ")) << result.err;
    // One newline in all, and the next check puts it at the end, so the message is exactly one
    // line.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.ends_with("\n"));
    EXPECT_NE(result.err.find(fragment), std::string::npos) << result.err;
}

void forEachDamage(const std::string& good, std::size_t stride,
                   const std::function<void(const std::string&)>& check) {
    // Starts with the empty input and never reaches the full size: 10 bytes with stride 4 give
    // sizes 0, 4 and 8. The stride must be at least 1 for the loop to advance.
    for (std::size_t size = 0; size < good.size(); size += stride) {
        check(good.substr(0, size));
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::string changed = good;
        // XOR with a nonzero value changes any byte, so no copy equals the good input.
        changed[at] = static_cast<char>(changed[at] ^ 0x5A);
        check(changed);
    }
}

} // namespace quellrec::tools::lsf
