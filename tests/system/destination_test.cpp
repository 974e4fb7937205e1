// The destination directory on a small real file system: the ring deletes what it must, the
// linear recorder (--disableOverWrite) deletes nothing and ends with "disk full?".

#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace quellrec::systest;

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
    workspace.writeScenario(
        withFault(quickScenario(),
                  {{"function", "lumvex_hw_oscilloscope_start"}, {"call", 3}, {"signal", 2}}));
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

} // namespace
