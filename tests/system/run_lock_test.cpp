// One logger per set of files: a second logger on any file of a running one (however the
// path is spelled) is refused before it changes anything, pauses as every failure does and
// changes nothing of the first; a killed logger leaves no lock behind; loggers on separate
// files run side by side.

#include "tests/system/support/measurement_file_check.h"
#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>

using namespace quellrec::systest;
namespace fs = std::filesystem;

namespace {

// Channels and record length of the demo settings, which every run here measures with.
const std::vector<std::uint32_t> channels{1, 2};
constexpr std::uint64_t samples = 10000;

std::size_t measurementCount(const Workspace& workspace, const std::string& directory = "data") {
    std::size_t count = 0;
    for (const auto& name : workspace.stored(directory)) {
        count += isMeasurementName(name) ? 1 : 0;
    }
    return count;
}

// The second logger's options: its own output, trace and, unless the arguments name them,
// the defaults of the first.
RunOptions secondLogger(std::vector<std::string> arguments, const Workspace& workspace) {
    RunOptions options = withArguments(std::move(arguments));
    options.outputPrefix = "second-";
    options.environment["LUMVEX_HW_TRACE"] = workspace.file("second-trace.jsonl").string();
    return options;
}

class OneLogger : public testing::Test {
protected:
    void SetUp() override {
        workspace.writeScenarioAndSettings(quickScenario());
        fs::create_directory(workspace.file("data-b"));
    }

    // The first logger, once it has stored a few files.
    std::unique_ptr<LoggerProcess> startFirst() {
        auto logger = std::make_unique<LoggerProcess>(workspace);
        EXPECT_TRUE(logger->waitUntil([&] { return measurementCount(workspace) >= 3; }, 10s));
        return logger;
    }

    // The first goes on storing whole files under its own names and ends normally, its
    // status record still its own.
    void expectFirstGoesOn(LoggerProcess& first) {
        const std::size_t before = measurementCount(workspace);
        EXPECT_TRUE(
            first.waitUntil([&] { return measurementCount(workspace) >= before + 3; }, 10s));
        first.interrupt();
        expectExit(first.wait(), 0);
        EXPECT_EQ(record(workspace.status()).text, "Measuring");
        EXPECT_EQ(destinationFault(workspace.file("data"), channels, samples), "");
    }

    Workspace workspace;
};

// What a new user did: `quellrec --help` in the service's working directory.
TEST_F(OneLogger, SecondOnTheSameFilesIsRefusedAndTheFirstGoesOn) {
    const auto first = startFirst();
    const RunResult second = runLogger(workspace, secondLogger({"--help"}, workspace));
    expectExit(second, 1);
    EXPECT_GE(second.elapsed, 5000ms) << "a refused start pauses as every failure does";
    const std::string by = " is in use by process " + std::to_string(first->pid()) + "\n";
    EXPECT_EQ(second.err, "destination directory ./data" + by + "working copy ./tmp.lsf" + by +
                              "status file ./statuslog.txt" + by);
    EXPECT_EQ(second.out.rfind("Options for \"quellrec\":", 0), 0u) << second.out;
    EXPECT_TRUE(workspace.trace("second-trace.jsonl").empty()) << "no hardware call";
    // Read before the first writes anything again: the refused one did not empty it.
    EXPECT_EQ(record(workspace.status()).text, "Measuring");
    expectFirstGoesOn(*first);
}

struct Spelling {
    const char* label;
    std::vector<std::string> arguments; // "WS" stands for the workspace's absolute path
    std::string inUse;                  // the line naming the shared file
    bool sharesStatusFile = false;
};

void PrintTo(const Spelling& spelling, std::ostream* out) {
    *out << spelling.label;
}

class SecondSpelling : public OneLogger, public testing::WithParamInterface<Spelling> {};

TEST_P(SecondSpelling, IsTheSameFileAndRefused) {
    fs::create_directory_symlink("data", workspace.file("data-link"));
    fs::create_directory_symlink(".", workspace.file("here"));
    const auto first = startFirst();
    fs::create_hard_link(workspace.file("statuslog.txt"), workspace.file("status-hard.txt"));
    auto spelled = [&](std::string text) {
        if (const auto at = text.find("WS"); at != std::string::npos) {
            text.replace(at, 2, workspace.path().string());
        }
        return text;
    };
    std::vector<std::string> arguments;
    for (const auto& argument : GetParam().arguments) {
        arguments.push_back(spelled(argument));
    }
    RunOptions options = secondLogger(arguments, workspace);
    options.journal = true;
    const RunResult second = runLogger(workspace, options);
    expectExit(second, 1);
    EXPECT_GE(second.elapsed, 5000ms);
    const std::string line =
        spelled(GetParam().inUse) + " is in use by process " + std::to_string(first->pid());
    // With a status file of its own, the refusal's record follows as a line of its history.
    const std::string history =
        GetParam().sharesStatusFile
            ? ""
            : "<3>ERROR 1050071 Exception" + line + " VALUES [" + Json(line).dump() + "]\n";
    EXPECT_EQ(second.err, line + "\n" + history);
    EXPECT_TRUE(workspace.trace("second-trace.jsonl").empty());
    EXPECT_EQ(record(workspace.status()).text, "Measuring");
    if (GetParam().sharesStatusFile) {
        EXPECT_FALSE(fs::exists(workspace.file("status-b.txt")));
    } else {
        // Its own status file tells why it did not run.
        const Record own = record(workspace.status("status-b.txt"));
        EXPECT_EQ(own.level, "ERROR");
        EXPECT_EQ(own.id, "1050071");
        EXPECT_EQ(own.text, "Exception" + line);
        EXPECT_EQ(own.value, line);
    }
    expectFirstGoesOn(*first);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, SecondSpelling,
    testing::Values(Spelling{"DestinationThroughALink",
                             {"-d", "data-link", "-t", "tmp-b.lsf", "-l", "status-b.txt"},
                             "destination directory data-link"},
                    Spelling{"DestinationAbsoluteWithASlash",
                             {"-d", "WS/data/", "-t", "tmp-b.lsf", "-l", "status-b.txt"},
                             "destination directory WS/data/"},
                    Spelling{"WorkingCopyAbsolute",
                             {"-d", "data-b", "-t", "WS/tmp.lsf", "-l", "status-b.txt"},
                             "working copy WS/tmp.lsf"},
                    Spelling{"WorkingCopyThroughALinkedDirectory",
                             {"-d", "data-b", "-t", "here/tmp.lsf", "-l", "status-b.txt"},
                             "working copy here/tmp.lsf"},
                    Spelling{"StatusFileThroughDotDot",
                             {"-d", "data-b", "-t", "tmp-b.lsf", "-l", "./data/../statuslog.txt"},
                             "status file ./data/../statuslog.txt",
                             true},
                    Spelling{"StatusFileThroughAHardLink",
                             {"-d", "data-b", "-t", "tmp-b.lsf", "-l", "status-hard.txt"},
                             "status file status-hard.txt",
                             true},
                    // The first one's files in the other role: its working copy as the status
                    // file (its records would empty it before each store), its status file as
                    // the working copy (removed and replaced by a copy).
                    Spelling{"StatusFileIsTheFirstsWorkingCopy",
                             {"-d", "data-b", "-t", "tmp-b.lsf", "-l", "tmp.lsf"},
                             "status file tmp.lsf",
                             true},
                    Spelling{"WorkingCopyIsTheFirstsStatusFile",
                             {"-d", "data-b", "-t", "statuslog.txt", "-l", "status-b.txt"},
                             "working copy statuslog.txt"}),
    [](const auto& info) { return std::string(info.param.label); });

// What each of these would cost without its check: a deleted lock file let a second logger
// share the working copy (and store the other's measurements); a destination moved away and made
// anew took the stores into an unlocked directory where a second logger could start too. The
// running logger ends with an error at its next store instead, and every file it stored is whole.
struct TakenAway {
    const char* label;
    std::function<void(const Workspace&)> change;
    std::string message;
    const char* stores; // where the first logger's files are afterwards
};

void PrintTo(const TakenAway& c, std::ostream* out) {
    *out << c.label;
}

class FilesTakenAway : public OneLogger, public testing::WithParamInterface<TakenAway> {};

TEST_P(FilesTakenAway, EndTheRunAtTheNextStore) {
    const TakenAway& c = GetParam();
    const auto first = startFirst();
    c.change(workspace);
    const RunResult result = first->wait();
    expectExit(result, 1);
    const Record r = record(workspace.status());
    EXPECT_EQ(r.level, "ERROR");
    EXPECT_EQ(r.text, "Exceptionfilesystem error: " + c.message);
    const std::size_t stored = measurementCount(workspace, c.stores);
    EXPECT_GE(stored, 3u);
    EXPECT_EQ(destinationFault(workspace.file(c.stores), channels, samples), "");
    if (std::string(c.stores) != "data") {
        EXPECT_EQ(workspace.stored("data"), std::vector<std::string>{}) << "stored anew";
    }

    // The files are free again for the next logger.
    workspace.writeScenario(interruptedAtStart(3));
    expectExit(runLogger(workspace, secondLogger({}, workspace)), 0);
    EXPECT_EQ(measurementCount(workspace), (std::string(c.stores) == "data" ? stored : 0) + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FilesTakenAway,
    testing::Values(
        TakenAway{"LockFileRemoved", [](const Workspace& w) { fs::remove(w.file("tmp.lsf.lock")); },
                  "the working copy's lock file was removed or replaced: No such file or "
                  "directory [./tmp.lsf.lock]: 2",
                  "data"},
        TakenAway{"DestinationMovedAndMadeAnew",
                  [](const Workspace& w) {
                      // `mv data data.old; mkdir data`, in one step: the path never names
                      // nothing, so the logger meets the new directory.
                      fs::create_directory(w.file("data.old"));
                      ASSERT_EQ(::renameat2(AT_FDCWD, w.file("data").c_str(), AT_FDCWD,
                                            w.file("data.old").c_str(), RENAME_EXCHANGE),
                                0);
                  },
                  "the destination directory was moved or its file system unmounted: Stale file "
                  "handle [./data]: 116",
                  "data.old"}),
    [](const auto& info) { return std::string(info.param.label); });

// A link planted at the lock file's name (by a user who may write the working directory) is never
// followed: a logger run as root would otherwise create a file wherever it points.
TEST_F(OneLogger, LinkAtTheLockFileIsRefusedAndFollowedNowhere) {
    fs::create_directory(workspace.file("elsewhere"));
    fs::create_symlink(workspace.file("elsewhere/planted"), workspace.file("tmp.lsf.lock"));
    const RunResult result = runLogger(workspace);
    expectExit(result, 1);
    EXPECT_EQ(record(workspace.status()).text,
              "Exceptionfilesystem error: the working copy's lock file is a symbolic link, which "
              "is never followed: Too many levels of symbolic links [./tmp.lsf.lock]: 40");
    EXPECT_FALSE(fs::exists(workspace.file("elsewhere/planted")));
    EXPECT_TRUE(workspace.trace().empty());
    EXPECT_TRUE(fs::is_symlink(workspace.file("tmp.lsf.lock")));
}

TEST_F(OneLogger, KilledLoggerLeavesNoLockBehind) {
    const auto first = startFirst();
    first->signal(SIGKILL);
    const RunResult killed = first->wait();
    ASSERT_EQ(killed.signal, SIGKILL);
    const std::size_t before = measurementCount(workspace);
    ASSERT_TRUE(fs::exists(workspace.file("tmp.lsf.lock")));

    workspace.writeScenario(interruptedAtStart(3));
    const RunResult next = runLogger(workspace);
    expectExit(next, 0);
    // Standard error is no journal here: it holds nothing.
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(record(workspace.status()).text, "Measuring");
    EXPECT_EQ(measurementCount(workspace), before + 2);
    for (const auto& name : workspace.stored()) {
        if (isMeasurementName(name)) {
            EXPECT_EQ(measurementFault(workspace.file("data") / name, channels, samples), "")
                << name;
        }
    }
}

TEST_F(OneLogger, LoggersOnSeparateFilesBothStore) {
    LoggerProcess first(workspace);
    LoggerProcess second(workspace, secondLogger({"--tmpfile", "tmp-b.lsf", "--destination",
                                                  "data-b", "--logfile", "status-b.txt"},
                                                 workspace));
    EXPECT_TRUE(first.waitUntil([&] { return measurementCount(workspace) >= 5; }, 10s));
    EXPECT_TRUE(second.waitUntil([&] { return measurementCount(workspace, "data-b") >= 5; }, 10s));
    first.interrupt();
    second.interrupt();
    for (LoggerProcess* logger : {&first, &second}) {
        const RunResult result = logger->wait();
        expectExit(result, 0);
        EXPECT_EQ(result.err, "");
    }
    for (const auto& [status, data] :
         {std::pair{"statuslog.txt", "data"}, std::pair{"status-b.txt", "data-b"}}) {
        EXPECT_EQ(record(workspace.status(status)).text, "Measuring") << status;
        EXPECT_EQ(destinationFault(workspace.file(data), channels, samples), "") << data;
    }
}

} // namespace
