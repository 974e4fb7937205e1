/*
 * Tests the stop-signal handler, the loading of settings through a working copy, and a sleep that
 * outlasts signals. The signal tests change state of the whole process, namely stopRequested and
 * the signal dispositions, so they put it back afterwards. The loading tests each work in a
 * temporary directory of their own and compare file contents before and after the call, which
 * shows what was replaced and what was left alone.
 */
#include "app/driver.h"
#include "app/full_sleep.h"

#include "lsf/lsf.h"
#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/files.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <sys/time.h>

namespace fs = std::filesystem;
namespace lsftest = quellrec::lsf::test;

namespace {

using namespace quellrec::app;
using quellrec::testsupport::readFile;

sighandler_t disposition(int signal) {
    struct sigaction current {};
    // With a null new action sigaction only reports the current one, so looking does not disturb
    // the handler under test.
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// TearDown runs after a failed expectation too, so neither a raised flag nor an installed handler
// reaches the next test.
class StopSignal : public testing::Test {
protected:
    void TearDown() override {
        stopRequested = false;
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
    }
};

TEST_F(StopSignal, OtherSignalsChangeNothing) {
    std::signal(SIGINT, onStopSignal);
    // The handler is called directly, so no SIGTERM is delivered, which could end the test
    // process.
    onStopSignal(SIGTERM);
    EXPECT_FALSE(stopRequested);
    EXPECT_EQ(disposition(SIGINT), &onStopSignal);
}

TEST_F(StopSignal, InterruptOrQuitSetsTheFlagAndRestoresTheDefaults) {
    for (int signal : {SIGINT, SIGQUIT}) {
        // The previous round left the flag true and both signals at their defaults, so each round
        // sets all three up again.
        stopRequested = false;
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGQUIT, onStopSignal);
        onStopSignal(signal);
        EXPECT_TRUE(stopRequested) << signal;
        // Either signal must reset both: after a first SIGINT, a second SIGINT or a SIGQUIT then
        // has its default action and ends the process.
        EXPECT_EQ(disposition(SIGINT), SIG_DFL) << signal;
        EXPECT_EQ(disposition(SIGQUIT), SIG_DFL) << signal;
    }
}

TEST_F(StopSignal, DeliveredSignalReachesTheHandler) {
    std::signal(SIGINT, onStopSignal);
    // raise returns only after the handler has run in this thread, so the flag can be tested at
    // once.
    std::raise(SIGINT);
    EXPECT_TRUE(stopRequested);
}

TEST(LoadSettings, ReplacesTheWorkingFileAndOnlyReadsTheSettings) {
    quellrec::testsupport::TempDir dir;
    const fs::path settings = dir.file("standalone.lsf");
    const fs::path working = dir.file("tmp.lsf");
    lsftest::FileLayout layout;
    layout.scope = lsftest::ScopeLayout{};
    lsftest::writeLsf(settings, layout);
    const std::string before = readFile(settings);
    // Old contents that differ from the settings make the later comparison prove a replacement,
    // not a file left as it was.
    std::ofstream(working) << "left by an earlier run";
    {
        const auto lsf = loadSettings(settings.string(), working.string());
        ASSERT_NE(lsf, nullptr);
        EXPECT_EQ(lsf->path(), working.string());
        EXPECT_NE(lsf->scopeSection(), nullptr);
        EXPECT_EQ(readFile(working), before);
        // The flush and the end of lsf's life both fall before the settings are read again, so a
        // write to the wrong file at either point would show.
        lsf->flush();
    }
    EXPECT_EQ(readFile(settings), before);
}

TEST(LoadSettings, MissingSettingsFileLeavesNoWorkingCopy) {
    quellrec::testsupport::TempDir dir;
    const fs::path working = dir.file("tmp.lsf");
    std::ofstream(working) << "left by an earlier run";
    // The earlier copy is removed first; the absent settings file then cannot be opened.
    try {
        loadSettings(dir.file("absent.lsf").string(), working.string());
        ADD_FAILURE() << "an absent settings file was loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "open_file failed");
    }
    // The file existed before the call, so its absence shows that the removal came before the
    // failed open.
    EXPECT_FALSE(fs::exists(working));
}

struct SamePathCase {
    const char* title;
    // Makes the working copy's path from the settings file's.
    std::function<fs::path(const fs::path&)> workingPath;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the title where it would
// otherwise dump the struct's bytes.
void PrintTo(const SamePathCase& c, std::ostream* os) {
    *os << c.title;
}

class SettingsAsWorkingCopy : public testing::TestWithParam<SamePathCase> {};

// Removing the working copy must never remove the settings file it would be copied from.
TEST_P(SettingsAsWorkingCopy, IsRefusedBeforeAnythingIsTouched) {
    quellrec::testsupport::TempDir dir;
    const fs::path settings = dir.file("settings.lsf");
    lsftest::FileLayout layout;
    layout.scope = lsftest::ScopeLayout{};
    lsftest::writeLsf(settings, layout);
    const std::string before = readFile(settings);
    const fs::path working = GetParam().workingPath(settings);
    try {
        loadSettings(settings.string(), working.string());
        ADD_FAILURE() << "loaded";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(error.what(), "the working copy \"" + working.string() +
                                    "\" is the settings file \"" + settings.string() +
                                    "\"; give the working copy (--tmpfile) another path");
    }
    EXPECT_EQ(readFile(settings), before);
    // Read through the second path, this also shows that the hard or symbolic link itself is still
    // in place.
    EXPECT_EQ(readFile(working), before);
}

// Four ways to reach one file. A comparison of path strings would catch only the first; the second
// turns dir/settings.lsf into dir/./settings.lsf, and the links have names of their own.
INSTANTIATE_TEST_SUITE_P(
    Paths, SettingsAsWorkingCopy,
    testing::Values(SamePathCase{"SamePath", [](const fs::path& p) { return p; }},
                    SamePathCase{
                        "AnotherSpelling",
                        [](const fs::path& p) { return p.parent_path() / "." / p.filename(); }},
                    SamePathCase{"HardLink",
                                 [](const fs::path& p) {
                                     // A hard link has no target to resolve; only the shared
                                     // device and inode give it away.
                                     fs::create_hard_link(p, p.parent_path() / "hard.lsf");
                                     return p.parent_path() / "hard.lsf";
                                 }},
                    SamePathCase{"SymbolicLink",
                                 [](const fs::path& p) {
                                     fs::create_symlink(p, p.parent_path() / "soft.lsf");
                                     return p.parent_path() / "soft.lsf";
                                 }}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(LoadSettings, WorkingPathThatCannotBeRemovedIsAFileSystemError) {
    quellrec::testsupport::TempDir dir;
    // A directory that is not empty cannot be removed like a file. The settings file is absent as
    // well, but that would give the plain runtime_error of the test above, so the expected type
    // tells the two failures apart.
    fs::create_directories(dir.file("tmp.lsf") / "inside");
    EXPECT_THROW(loadSettings(dir.file("standalone.lsf").string(), dir.file("tmp.lsf").string()),
                 fs::filesystem_error);
}

// The working copy's directory is missing: the copy reports it, with both of its paths.
TEST(LoadSettings, MissingWorkingCopyDirectoryIsTheCopysFailure) {
    quellrec::testsupport::TempDir dir;
    const fs::path settings = dir.file("standalone.lsf");
    // The settings file is valid, so the missing directory of the working copy is the one thing
    // that can fail.
    lsftest::writeLsf(settings, {});
    const fs::path working = dir.file("missing") / "tmp.lsf";
    try {
        loadSettings(settings.string(), working.string());
        FAIL() << "loaded";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "filesystem error: cannot copy file: No such file or directory [" +
                      settings.string() + "] [" + working.string() + "]");
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

// It does nothing, yet it has to be installed: the default action of SIGALRM would end the
// process.
extern "C" void countAlarm(int) {}

TEST(SleepFully, SignalsDoNotShortenThePause) {
    struct sigaction action {};
    action.sa_handler = countAlarm; // no SA_RESTART: nanosleep returns early with EINTR
    sigaction(SIGALRM, &action, nullptr);
    // The first value is the interval and the second the first delay, so a 200 ms pause is
    // interrupted about nine times.
    itimerval timer{{0, 20'000}, {0, 20'000}}; // every 20 ms
    setitimer(ITIMER_REAL, &timer, nullptr);
    const auto start = std::chrono::steady_clock::now();
    sleepFully(0, 200'000'000);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    itimerval off{};
    // The timer is stopped before the default action returns; in the other order a late alarm
    // would kill the test run.
    setitimer(ITIMER_REAL, &off, nullptr);
    std::signal(SIGALRM, SIG_DFL);
    // Only the lower bound is checked, because a busy machine may stretch the pause by any amount.
    // A sleep that gave up at the first alarm would last about 20 ms.
    EXPECT_GE(elapsed, std::chrono::milliseconds(200));
}

} // namespace
