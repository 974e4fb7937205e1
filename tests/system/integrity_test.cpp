// What the logger promises about the files it is given and the files it stores: a flush that
// fails is a failure and stores nothing of its cycle, the settings file is never taken for the
// working copy, and a clean end leaves every stored file on disk under its name.

#include "tests/system/support/measurement_file_check.h"
#include "tests/system/system_expectations.h"

#include "testsupport/datagram_socket.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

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

TEST(FailedFlush, EndsTheRunAndStoresNothingOfItsCycle) {
    Workspace workspace;
    workspace.writeScenarioAndSettings(quickScenario());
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
    workspace.writeScenarioAndSettings(quickScenario());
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
    const std::string message =
        std::string("the working copy \"") + c.working + "\" is the settings file \"" +
        (c.arguments.front() == "-s" ? c.arguments[1] : "./standalone.lsf") +
        "\"; give the working copy (--tmpfile) another path";
    expectFailure(workspace, result, message);
    EXPECT_EQ(result.err.substr(0, message.size() + 1), message + "\n");
    EXPECT_EQ(readFile(workspace.file(c.settings)), before);
    EXPECT_TRUE(workspace.trace().empty()) << "refused before the hardware library starts";
    EXPECT_TRUE(workspace.stored().empty());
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

// A command-line slip that would destroy a file of the user's before anything is measured.
struct SlipCase {
    const char* title;
    std::vector<std::string> arguments;
    std::string message;
    // The file that must stay as it was (written by `prepare` unless it is the settings file).
    const char* kept;
    // Whether the refusal's record goes into the status file (one that is not part of the slip).
    bool recorded;
    std::function<bool(const Workspace&)> prepare = nullptr; // false: not possible here
};

void PrintTo(const SlipCase& c, std::ostream* os) {
    *os << c.title;
}

const std::string stored = "data/2024-05-17T09-03-27-041275613+0200_10001.lsf";
const std::string giveStatus = "; give the status file (--logfile) another path";
const std::string giveWorking = "; give the working copy (--tmpfile) another path";

// A file as a status record, a working copy and a stored measurement hold it: its bytes, or its
// type when it is no regular file.
std::string contentOf(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    if (!fs::exists(status)) {
        return "missing";
    }
    return fs::is_regular_file(status) ? readFile(path)
                                       : "type " + std::to_string(int(status.type()));
}

class CommandLineSlip : public testing::TestWithParam<SlipCase> {};

TEST_P(CommandLineSlip, IsRefusedBeforeAnythingChanges) {
    const SlipCase& c = GetParam();
    Workspace workspace;
    workspace.writeScenarioAndSettings(quickScenario());
    fs::create_hard_link(workspace.file("standalone.lsf"), workspace.file("settings-link.lsf"));
    { std::ofstream(workspace.file(stored)) << "a stored measurement"; }
    if (c.prepare && !c.prepare(workspace)) {
        GTEST_SKIP() << "cannot make that file here";
    }
    const std::string before = contentOf(workspace.file(c.kept));
    const std::string settingsBefore = readFile(workspace.file("standalone.lsf"));
    const RunResult result = runLogger(workspace, withArguments(c.arguments));
    expectExit(result, 1);
    EXPECT_GE(result.elapsed, std::chrono::milliseconds(5000));
    EXPECT_EQ(result.err.substr(0, c.message.size() + 1), c.message + "\n");
    EXPECT_EQ(contentOf(workspace.file(c.kept)), before);
    EXPECT_EQ(readFile(workspace.file("standalone.lsf")), settingsBefore);
    EXPECT_TRUE(workspace.trace().empty()) << "no hardware call";
    EXPECT_EQ(workspace.stored(), std::vector<std::string>{fs::path(stored).filename().string()});
    // Nothing made: no working copy, no lock file (beside a path that may be no file at all).
    EXPECT_FALSE(fs::exists(workspace.file("tmp.lsf")));
    for (const auto& entry : fs::recursive_directory_iterator(workspace.path())) {
        EXPECT_NE(entry.path().extension(), ".lock") << entry.path();
    }
    if (c.recorded) {
        const Record r = record(workspace.status());
        EXPECT_EQ(r.level, "ERROR");
        EXPECT_EQ(r.text, "Exception" + c.message);
    } else {
        EXPECT_FALSE(fs::exists(workspace.file("statuslog.txt")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, CommandLineSlip,
    testing::Values(
        SlipCase{"StatusFileIsTheSettingsFile",
                 {"-l", "standalone.lsf"},
                 "the status file \"standalone.lsf\" is the settings file \"./standalone.lsf\"" +
                     giveStatus,
                 "standalone.lsf",
                 false},
        SlipCase{"StatusFileIsAHardLinkOfTheSettingsFile",
                 {"-l", "settings-link.lsf"},
                 "the status file \"settings-link.lsf\" is the settings file "
                 "\"./standalone.lsf\"" +
                     giveStatus,
                 "settings-link.lsf",
                 false},
        SlipCase{"StatusFileIsTheWorkingCopyThatIsNotMadeYet",
                 {"-l", "tmp.lsf"},
                 "the status file \"tmp.lsf\" is the working copy \"./tmp.lsf\"" + giveStatus,
                 "tmp.lsf",
                 false},
        SlipCase{"StatusFileIsAStoredMeasurement",
                 {"-l", stored},
                 "the status file \"" + stored +
                     "\" names a measurement file in the destination directory \"./data\"" +
                     giveStatus,
                 stored.c_str(),
                 false},
        SlipCase{"WorkingCopyIsAStoredMeasurement",
                 {"-t", "./data/../data/" + fs::path(stored).filename().string()},
                 "the working copy \"./data/../data/" + fs::path(stored).filename().string() +
                     "\" names a measurement file in the destination directory \"./data\"" +
                     giveWorking,
                 stored.c_str(),
                 true},
        SlipCase{"WorkingCopyIsTheEmptyDestination",
                 {"-t", "empty", "-d", "empty"},
                 "the working copy \"empty\" is not a regular file" + giveWorking,
                 "empty",
                 true,
                 [](const Workspace& w) { return fs::create_directory(w.file("empty")); }},
        SlipCase{"WorkingCopyIsAFifo",
                 {"-t", "fifo"},
                 "the working copy \"fifo\" is not a regular file" + giveWorking,
                 "fifo",
                 true,
                 [](const Workspace& w) { return ::mkfifo(w.file("fifo").c_str(), 0644) == 0; }},
        SlipCase{"WorkingCopyIsADeviceNode",
                 {"-t", "null"},
                 "the working copy \"null\" is not a regular file" + giveWorking,
                 "null",
                 true,
                 [](const Workspace& w) {
                     // As root: a node like /dev/null, made in the workspace.
                     return ::mknod(w.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
                 }},
        SlipCase{"WorkingCopyIsASocket",
                 {"-t", "socket"},
                 "the working copy \"socket\" is not a regular file" + giveWorking,
                 "socket",
                 true,
                 [](const Workspace& w) {
                     // Closed at once; the socket's name stays.
                     quellrec::testsupport::BoundDatagramSocket(w.file("socket"));
                     return true;
                 }}),
    [](const auto& info) { return std::string(info.param.title); });

// The paths that stay allowed: no status file at all (a device), and the working directory as the
// destination, which then holds the settings file, the working copy and its lock too.
TEST(StartUp, DeviceAsStatusFileAndTheWorkingDirectoryAsDestinationStillRun) {
    Workspace workspace(false);
    const RunResult result = runOn(workspace, interruptedAtStart(3), demoSettings(),
                                   withArguments({"-l", "/dev/null", "-d", "."}));
    expectExit(result, 0);
    std::size_t measurements = 0;
    for (const auto& entry : fs::directory_iterator(workspace.path())) {
        measurements += isMeasurementName(entry.path().filename().string()) ? 1 : 0;
    }
    EXPECT_EQ(measurements, 2u);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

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
    workspace.writeScenarioAndSettings(interruptedAtStart(3));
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

    // Every step in the destination goes through its descriptor, which strace names by its path.
    const std::string directory = "<" + fs::canonical(workspace.file("data")).string() + ">";
    std::istringstream lines(readFile(workspace.file("syscalls.txt")));
    std::vector<std::string> events; // "rename" into data, "sync" of data, in order
    for (std::string line; std::getline(lines, line);) {
        if (line.find("fsync(") != std::string::npos &&
            line.find(directory + ")") != std::string::npos) {
            events.push_back("sync");
        } else if (line.find("rename") != std::string::npos &&
                   line.find(directory + ", \".") != std::string::npos) {
            events.push_back("rename");
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"rename", "rename", "sync"}));
}

} // namespace
