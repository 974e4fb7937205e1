// The destination directory on a small real file system: the ring deletes what it must, the
// linear recorder (--disableOverWrite) deletes nothing and ends with "disk full?".

#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

using namespace quellrec::systest;
namespace fs = std::filesystem;

namespace {

// A file system of 1100 MiB at the workspace's "data", so that a 200 MiB file leaves less
// than the 1 GiB the store needs.
class SmallDestination : public testing::Test {
protected:
    void SetUp() override {
        if (::mount("tmpfs", workspace.file("data").c_str(), "tmpfs", 0, "size=1100M") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        mounted_ = true;
        const int fd = ::open(workspace.file("data/zz-foreign").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::posix_fallocate(fd, 0, off_t(200) << 20), 0);
        ::close(fd);
        workspace.writeSettings(demoSettings());
    }
    void TearDown() override {
        if (mounted_) {
            ::umount(workspace.file("data").c_str());
        }
    }

    Workspace workspace;

private:
    bool mounted_ = false;
};

TEST_F(SmallDestination, RingDeletesTheListedForeignFileAndGoesOn) {
    workspace.writeScenario(interruptedAtStart(3));
    const RunResult result = runLogger(workspace);
    expectExit(result, 0);
    const auto names = workspace.stored();
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) {
        EXPECT_NE(name, "zz-foreign");
    }
}

TEST_F(SmallDestination, LinearRecorderKeepsEverythingAndReportsDiskFull) {
    workspace.writeScenario(quickScenario());
    const RunResult result = runLogger(workspace, withArguments({"--disableOverWrite"}));
    expectFailure(workspace, result, "disk full?");
    EXPECT_EQ(workspace.stored(), std::vector<std::string>{"zz-foreign"});
}

// A full ring stored across a change of UTC offset: the later measurements were written with an
// offset five hours west, so their names sort before the earlier ones. The ring still deletes the
// oldest measurement first; a foreign entry keeps the place its name gives it.
TEST(FullRing, DeletesTheOldestMeasurementWhateverTheOffsetOfItsName) {
    Workspace workspace;
    workspace.writeScenarioAndSettings(interruptedAtStart(3));
    // Local times: the first half at UTC from 10:00:00, the second half, measured later, at
    // UTC-5 (05:something), one second apart throughout.
    const auto name = [](int second, const char* offset) {
        char text[64];
        const int utc = 10 * 3600 + second;
        const int local = std::string(offset) == "+0000" ? utc : utc - 5 * 3600;
        std::snprintf(text, sizeof text, "2024-03-10T%02d-%02d-%02d-000000000%s_10001.lsf",
                      local / 3600, local / 60 % 60, local % 60, offset);
        return std::string(text);
    };
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) {
        names.push_back(name(i, "+0000"));
    }
    for (int i = 5000; i < 10000; ++i) {
        names.push_back(name(i, "-0500"));
    }
    names.push_back("0-foreign.txt"); // first by name
    for (const auto& n : names) {
        std::ofstream(workspace.file("data") / n);
    }
    // 10001 names: the first store deletes one, the second one more.
    const RunResult result = runLogger(workspace);
    expectExit(result, 0);
    const fs::path data = workspace.file("data");
    EXPECT_FALSE(fs::exists(data / "0-foreign.txt"));
    EXPECT_FALSE(fs::exists(data / names[0])) << "the oldest measurement";
    EXPECT_TRUE(fs::exists(data / names[1]));
    EXPECT_TRUE(fs::exists(data / names[5000])) << "the first one by name, measured later";
    EXPECT_EQ(workspace.stored().size(), 10001u);
}

} // namespace
