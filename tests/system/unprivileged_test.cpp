// The logger as the service runs it: an unprivileged user whose group the shipped udev rule
// gives the status LEDs. Runs as root under umockdev-wrapper: the test makes the LEDs on a
// mocked sysfs, applies the rule's commands to them, and starts the logger through setpriv
// as a user and group that exist nowhere else, so nothing on the machine changes.

#include "tests/system/system_expectations.h"

#include "status/tests/mock_sysfs.h"

#include <gtest/gtest.h>

#include <fnmatch.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace quellrec::systest;
namespace fs = std::filesystem;

namespace {

using namespace quellrec::status;

// A user or group id unknown to the machine, at or below `from`.
template <typename Lookup>
unsigned unusedId(unsigned from, Lookup known) {
    for (unsigned id = from; id > 1000; --id) {
        if (!known(id)) {
            return id;
        }
    }
    throw std::runtime_error("no unused id");
}

// The quoted values of `key` ("KERNEL==", "RUN+=") in a rule line.
std::vector<std::string> values(const std::string& line, const std::string& key) {
    std::vector<std::string> found;
    const std::string opening = key + "\"";
    for (auto at = line.find(opening); at != std::string::npos; at = line.find(opening, at)) {
        at += opening.size();
        const auto closing = line.find('"', at);
        found.push_back(line.substr(at, closing - at));
        at = closing;
    }
    return found;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The commands that the udev rule for the status LEDs runs for the LED `name` at
// `syspath` (under sysfs root `sysRoot`), with the group quellrec replaced by `gid`.
std::vector<std::string> ledRuleCommands(const std::string& name, const std::string& syspath,
                                         const std::string& sysRoot, unsigned gid) {
    std::ifstream rules(QUELLREC_LED_RULES);
    EXPECT_TRUE(rules) << "cannot read " << QUELLREC_LED_RULES;
    std::vector<std::string> commands;
    for (std::string line; std::getline(rules, line);) {
        const auto kernel = values(line, "KERNEL==");
        if (line.empty() || line[0] == '#' || kernel.size() != 1 ||
            ::fnmatch(kernel[0].c_str(), name.c_str(), 0) != 0) {
            continue;
        }
        for (std::string command : values(line, "RUN+=")) {
            // %p is the device path below /sys.
            replaceAll(command, "/sys%p", sysRoot + syspath);
            replaceAll(command, " quellrec ", " " + std::to_string(gid) + " ");
            commands.push_back(command);
        }
    }
    return commands;
}

class UnprivilegedLogger : public MockSysfsTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root, to start the logger as another user";
        }
        MockSysfsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const char* mockRoot = std::getenv("UMOCKDEV_DIR");
        ASSERT_NE(mockRoot, nullptr);
        // The logger's user reads the mocked sysfs through umockdev's preload.
        fs::permissions(mockRoot, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
        uid = unusedId(64999, [](unsigned id) { return ::getpwuid(id) != nullptr; });
        ledGroup = unusedId(64999, [](unsigned id) { return ::getgrgid(id) != nullptr; });
        otherGroup = unusedId(ledGroup - 1, [](unsigned id) { return ::getgrgid(id) != nullptr; });
        for (const char* name : {"led:status:red", "led:status:green", "led:status:blue"}) {
            const std::string syspath = addLED(name, "255");
            const auto commands = ledRuleCommands(name, syspath, mockRoot, ledGroup);
            ASSERT_FALSE(commands.empty()) << "the rule does not match " << name;
            for (const auto& command : commands) {
                ASSERT_EQ(std::system(command.c_str()), 0) << command;
            }
            brightness.push_back(fs::path(mockRoot).string() + syspath + "/brightness");
            syspaths.push_back(syspath);
        }
        // A copy of the logger and its libraries in the workspace: the build tree may lie
        // below a directory that only root may enter.
        const fs::path program = workspace.file("program");
        fs::create_directories(program / "lib");
        fs::copy_file(builtLogger(), program / "quellrec");
        for (const auto& library :
             fs::directory_iterator(builtLogger().parent_path().parent_path() / "lib")) {
            if (library.is_regular_file()) {
                fs::copy_file(library.path(), program / "lib" / library.path().filename());
            }
        }
        // The logger's user owns its working directory, as StateDirectory= makes it.
        for (const auto& entry : fs::recursive_directory_iterator(workspace.path())) {
            ASSERT_EQ(::chown(entry.path().c_str(), uid, ledGroup), 0);
        }
        ASSERT_EQ(::chown(workspace.path().c_str(), uid, ledGroup), 0);
    }

    RunOptions asUser(unsigned gid) const {
        RunOptions options;
        options.program = workspace.file("program/quellrec").string();
        options.environment["LD_LIBRARY_PATH"] = workspace.file("program/lib").string();
        options.wrapper = {"/usr/bin/setpriv",
                           "--reuid=" + std::to_string(uid),
                           "--regid=" + std::to_string(gid),
                           "--clear-groups",
                           "--no-new-privs",
                           "--"};
        return options;
    }

    // Measures until two files are stored, then stops the logger.
    void measure(unsigned gid) {
        LoggerProcess logger(workspace, asUser(gid));
        EXPECT_TRUE(logger.waitUntil([&] { return workspace.stored().size() >= 2; }, 10s))
            << "status: " << workspace.status();
        logger.interrupt();
        expectExit(logger.wait(), 0);
    }

    std::vector<std::string> levels() const {
        std::vector<std::string> result;
        for (const auto& syspath : syspaths) {
            result.push_back(attribute(syspath, "brightness"));
        }
        return result;
    }

    Workspace workspace;
    unsigned uid = 0;
    unsigned ledGroup = 0;
    unsigned otherGroup = 0;
    std::vector<std::string> brightness; // the attribute files
    std::vector<std::string> syspaths;
};

TEST_F(UnprivilegedLogger, RuleMakesBrightnessWritableForTheGroupOnly) {
    for (const auto& file : brightness) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_gid, ledGroup) << file;
        EXPECT_EQ(st.st_mode & 07777, 0664u) << file;
    }
}

TEST_F(UnprivilegedLogger, InTheLedGroupStoresFilesAndLightsTheLed) {
    workspace.writeScenarioAndSettings(quickScenario());
    measure(ledGroup);
    EXPECT_EQ(levels(), (std::vector<std::string>{"255", "255", "255"}));
    for (const auto& name : workspace.stored()) {
        struct stat st {};
        ASSERT_EQ(::stat(workspace.file("data/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, uid) << name;
    }
}

TEST_F(UnprivilegedLogger, OutsideTheLedGroupStoresFilesButCannotLightTheLed) {
    workspace.writeScenarioAndSettings(quickScenario());
    measure(otherGroup);
    EXPECT_EQ(levels(), (std::vector<std::string>{"0", "0", "0"}));
}

} // namespace
