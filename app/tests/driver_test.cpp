#include "app/driver.h"
#include "app/full_sleep.h"

#include "lsf/lsf.h"
#include "lsf/tests/support/lsf_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/time.h>

namespace fs = std::filesystem;

namespace {

sighandler_t disposition(int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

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
    onStopSignal(SIGTERM);
    EXPECT_FALSE(stopRequested);
    EXPECT_EQ(disposition(SIGINT), &onStopSignal);
}

TEST_F(StopSignal, InterruptOrQuitSetsTheFlagAndRestoresTheDefaults) {
    for (int signal : {SIGINT, SIGQUIT}) {
        stopRequested = false;
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGQUIT, onStopSignal);
        onStopSignal(signal);
        EXPECT_TRUE(stopRequested) << signal;
        EXPECT_EQ(disposition(SIGINT), SIG_DFL) << signal;
        EXPECT_EQ(disposition(SIGQUIT), SIG_DFL) << signal;
    }
}

TEST_F(StopSignal, DeliveredSignalReachesTheHandler) {
    std::signal(SIGINT, onStopSignal);
    std::raise(SIGINT);
    EXPECT_TRUE(stopRequested);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LoadSettings, ReplacesTheWorkingFileAndOnlyReadsTheSettings) {
    lsftest::TempDir dir;
    const fs::path settings = dir.file("standalone.lsf");
    const fs::path working = dir.file("tmp.lsf");
    lsftest::FileLayout layout;
    layout.scope = lsftest::ScopeLayout{};
    lsftest::writeLsf(settings, layout);
    const std::string before = readFile(settings);
    std::ofstream(working) << "left by an earlier run";
    {
        const auto lsf = loadSettings(settings.string(), working.string());
        ASSERT_NE(lsf, nullptr);
        EXPECT_EQ(lsf->path(), working.string());
        EXPECT_NE(lsf->scopeSection(), nullptr);
        EXPECT_EQ(readFile(working), before);
        lsf->flush();
    }
    EXPECT_EQ(readFile(settings), before);
}

TEST(LoadSettings, MissingSettingsFileLeavesNoWorkingCopy) {
    lsftest::TempDir dir;
    const fs::path working = dir.file("tmp.lsf");
    std::ofstream(working) << "left by an earlier run";
    // The earlier copy is removed first; the absent settings file then cannot be opened.
    try {
        loadSettings(dir.file("absent.lsf").string(), working.string());
        ADD_FAILURE() << "an absent settings file was loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "open_file failed");
    }
    EXPECT_FALSE(fs::exists(working));
}

TEST(LoadSettings, WorkingPathThatCannotBeRemovedIsAFileSystemError) {
    lsftest::TempDir dir;
    fs::create_directories(dir.file("tmp.lsf") / "inside");
    EXPECT_THROW(loadSettings(dir.file("standalone.lsf").string(), dir.file("tmp.lsf").string()),
                 fs::filesystem_error);
}

extern "C" void countAlarm(int) {}

TEST(SleepFully, SignalsDoNotShortenThePause) {
    struct sigaction action {};
    action.sa_handler = countAlarm; // no SA_RESTART: nanosleep returns early with EINTR
    sigaction(SIGALRM, &action, nullptr);
    itimerval timer{{0, 20'000}, {0, 20'000}}; // every 20 ms
    setitimer(ITIMER_REAL, &timer, nullptr);
    const auto start = std::chrono::steady_clock::now();
    sleepFully(0, 200'000'000);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    std::signal(SIGALRM, SIG_DFL);
    EXPECT_GE(elapsed, std::chrono::milliseconds(200));
}

} // namespace
