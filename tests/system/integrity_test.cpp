// What the logger promises about the files it is given and the files it stores: a flush that
// fails is a failure and stores nothing of its cycle, the settings file is never taken for the
// working copy, and a clean end leaves every stored file on disk under its name.

#include "tests/system/support/measurement_file_check.h"
#include "tests/system/system_expectations.h"

#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace quellrec::systest;
namespace fs = std::filesystem;
using quellrec::testsupport::readFile;

namespace {

Json stopAtThirdStart() {
    return withFault(quickScenario(),
                     {{"function", "lumvex_hw_oscilloscope_start"}, {"call", 3}, {"signal", 2}});
}

TEST(FailedFlush, EndsTheRunAndStoresNothingOfItsCycle) {
    Workspace workspace;
    workspace.writeScenario(quickScenario());
    workspace.writeSettings(demoSettings());
    RunOptions options;
    options.environment["LUMVEX_CORE_FAIL"] = "lumvex_core_riff_flush:3+";
    const RunResult result = runLogger(workspace, options);
    expectFailure(workspace, result, "lumvex_core_riff_flush failed");
    expectFinishedClean(workspace);
    // The third measurement was read, but its file never reached the disk.
    EXPECT_EQ(workspace.calls("lumvex_hw_oscilloscope_get_data_raw").size(), 3u);
    EXPECT_EQ(workspace.stored().size(), 2u);
    // The two before it are whole, each under the name of its own time.
    EXPECT_EQ(quellrec::systest::destinationFault(workspace.file("data"), {1, 2}, 10000), "");
}

// A file-size limit that the working copy outgrows with its first measurement: the write of
// the flush fails (the signal of the limit is ignored, so the write reports it) and the run
// ends instead of storing the bare settings file again and again.
TEST(FailedFlush, FileSizeLimitEndsTheRunBeforeAnyFileIsStored) {
    Workspace workspace;
    workspace.writeScenario(quickScenario());
    workspace.writeSettings(demoSettings());
    constexpr std::uintmax_t limit = 16384; // "ulimit -f 32": blocks of 512 bytes in sh
    ASSERT_LT(fs::file_size(workspace.file("standalone.lsf")), limit);
    RunOptions options;
    options.wrapper = {"sh", "-c", "trap '' XFSZ; ulimit -f 32 && exec \"$@\"", "sh"};
    // The trace would outgrow the limit too.
    options.environment["LUMVEX_HW_TRACE"] = "";
    const RunResult result = runLogger(workspace, options);
    expectFailure(workspace, result, "lumvex_core_riff_flush failed");
    EXPECT_TRUE(workspace.stored().empty());
    EXPECT_LE(fs::file_size(workspace.file("tmp.lsf")), limit);
}

struct SameFileCase {
    const char* title;
    std::vector<std::string> arguments;
    const char* settings; // where the settings file is written
    const char* working;  // the working copy's path as the logger spells it
    std::function<void(const Workspace&)> prepare;
};

void PrintTo(const SameFileCase& c, std::ostream* os) {
    *os << c.title;
}

class SettingsAsWorkingCopy : public testing::TestWithParam<SameFileCase> {};

// The working copy is removed before the settings file is copied to it; were they one file,
// the user's only settings file would be gone.
TEST_P(SettingsAsWorkingCopy, EndsAtOnceAndLeavesTheSettingsFileAsItWas) {
    const SameFileCase& c = GetParam();
    Workspace workspace;
    workspace.writeScenario(quickScenario());
    workspace.writeSettings(demoSettings(), c.settings);
    if (c.prepare) {
        c.prepare(workspace);
    }
    const std::string before = readFile(workspace.file(c.settings));
    const RunResult result = runLogger(workspace, withArguments(c.arguments));
    expectFailure(workspace, result,
                  std::string("the working copy \"") + c.working + "\" is the settings file \"" +
                      (c.arguments.front() == "-s" ? c.arguments[1] : "./standalone.lsf") +
                      "\"; give the working copy (--tmpfile) another path");
    EXPECT_EQ(readFile(workspace.file(c.settings)), before);
    EXPECT_TRUE(workspace.calls("lumvex_hw_devicelist_update").empty());
    EXPECT_TRUE(workspace.stored().empty());
    expectFinishedClean(workspace);
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, SettingsAsWorkingCopy,
    testing::Values(
        SameFileCase{"DefaultWorkingCopySpelledWithoutDot",
                     {"-s", "tmp.lsf"},
                     "tmp.lsf",
                     "./tmp.lsf",
                     nullptr},
        SameFileCase{
            "SamePathTwice", {"-s", "mine.lsf", "-t", "mine.lsf"}, "mine.lsf", "mine.lsf", nullptr},
        SameFileCase{
            "SymbolicLink",
            {"-t", "link.lsf"},
            "standalone.lsf",
            "link.lsf",
            [](const Workspace& w) { fs::create_symlink("standalone.lsf", w.file("link.lsf")); }},
        SameFileCase{"HardLink",
                     {"-t", "hard.lsf"},
                     "standalone.lsf",
                     "hard.lsf",
                     [](const Workspace& w) {
                         fs::create_hard_link(w.file("standalone.lsf"), w.file("hard.lsf"));
                     }}),
    [](const auto& info) { return std::string(info.param.title); });

// Whether strace can trace a program here (installed, and tracing not refused).
bool canTrace() {
    return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// After a stop request the destination directory is synced once, after the last file was
// renamed into it: then every stored name is on disk, not only the files' data.
TEST(CleanEnd, SyncsTheDestinationOnceAfterTheLastStore) {
    if (!canTrace()) {
        GTEST_SKIP() << "strace cannot trace programs here";
    }
    Workspace workspace;
    workspace.writeScenario(stopAtThirdStart());
    workspace.writeSettings(demoSettings());
    RunOptions options;
    const std::string syscalls = "trace=fsync,rename,renameat,renameat2";
    options.wrapper = {"strace", "-f", "-qq", "-y", "-o", "syscalls.txt", "-e", syscalls};
    // The leak checker of a sanitized build cannot run under a tracer.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    options.environment["ASAN_OPTIONS"] =
        std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
    const RunResult result = runLogger(workspace, options);
    expectExit(result, 0);
    ASSERT_EQ(workspace.stored().size(), 2u);

    const std::string directory = "<" + fs::canonical(workspace.file("data")).string() + ">)";
    std::istringstream lines(readFile(workspace.file("syscalls.txt")));
    std::vector<std::string> events; // "rename" into data, "sync" of data, in order
    for (std::string line; std::getline(lines, line);) {
        if (line.find("fsync(") != std::string::npos && line.find(directory) != std::string::npos) {
            events.push_back("sync");
        } else if (line.find("rename") != std::string::npos &&
                   line.find("data/.") != std::string::npos) {
            events.push_back("rename");
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"rename", "rename", "sync"}));
}

} // namespace
