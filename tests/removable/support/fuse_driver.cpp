/*
 * Starts a FUSE driver as a child process, watches its mount point until the mount appears, and
 * later takes the mount away and reaps the child. The driver's pid and mount point are the state
 * shared by these steps: mount() sets them, and stop() serves detach(), unmount() and the
 * destructor. After detach() the pid is kept, so a later unmount() can still wait for that
 * process. The free functions run shell commands with a time limit and check beforehand that FUSE
 * can be used.
 */
#include "tests/removable/support/fuse_driver.h"

#include "testsupport/child_reaping.h"
#include "testsupport/files.h"

#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quellrec::removable {

namespace {

// False also when statfs fails, so a missing directory counts as not mounted.
bool onFuse(const fs::path& directory) {
    struct statfs info {};
    return ::statfs(directory.c_str(), &info) == 0 &&
           static_cast<std::uint32_t>(info.f_type) == FUSE_SUPER_MAGIC;
}

} // namespace

std::string quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
        // quote added and the word reopened: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

CommandResult runCommand(const std::string& command, std::chrono::seconds limit) {
    // At the limit timeout sends SIGTERM, and SIGKILL 5 s later if the command still runs. Its
    // exit status is then nonzero, so an overrun reads as a failure.
    const std::string line =
        "timeout -k 5 " + std::to_string(limit.count()) + " sh -c " + quoted(command) + " 2>&1";
    CommandResult result;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) {
        result.output = "cannot run " + line;
        return result;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        result.output += buffer;
    }
    result.succeeded = ::pclose(pipe) == 0;
    return result;
}

std::string fuseProblem(const std::string& driver) {
    if (!runCommand("command -v " + driver).succeeded) {
        return driver + " is not installed (scripts/install-deps.sh)";
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        return std::string("cannot use /dev/fuse: ") + std::strerror(errno);
    }
    return "";
}

FuseDriver::~FuseDriver() {
    stop(false);
}

// A driver still held must be unmounted first, as FatVolume::mountAgain() does, because its pid is
// overwritten here.
void FuseDriver::mount(const std::vector<std::string>& command, const fs::path& mountPoint,
                       const fs::path& log) {
    mountPoint_ = mountPoint;
    problem_.clear();
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logFd < 0) {
        problem_ = "cannot write " + log.string();
        return;
    }
    // The driver is not under test: it runs without the preloads (sanitizer runtime, fakes) that
    // the test may run under.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::string_view(*entry).substr(0, 11) != "LD_PRELOAD=") {
            environment.emplace_back(*entry);
        }
    }
    // These pointers refer into the strings of `environment`, which must stay unchanged until the
    // fork. Building the arrays here spares the child from allocating memory.
    std::vector<char*> envp;
    for (auto& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // The driver goes (and unmounts) when the test does, even when the test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come, so the child checks
        // that it still has the same parent.
        if (::getppid() != parent) {
            ::_exit(1);
        }
        ::dup2(logFd, 1);
        ::dup2(logFd, 2);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(logFd);
    if (child < 0) {
        problem_ = std::string("fork failed: ") + std::strerror(errno);
        return;
    }
    driver_ = child;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!onFuse(mountPoint_)) {
        int status = 0;
        // The driver ended before mounting; a failed exec (127) also lands here. It is now reaped,
        // so its pid must be forgotten.
        if (::waitpid(driver_, &status, WNOHANG) == driver_) {
            driver_ = -1;
            problem_ = command.front() + " could not mount " + mountPoint_.string() + ": " +
                       testsupport::readFileIfExists(log);
            return;
        }
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(driver_, SIGKILL);
            testsupport::reapedWithin(driver_, 5s);
            driver_ = -1;
            problem_ = command.front() +
                       " did not mount within 20 s: " + testsupport::readFileIfExists(log);
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
}

void FuseDriver::detach() {
    stop(true);
}

void FuseDriver::unmount() {
    stop(false);
}

void FuseDriver::stop(bool detach) {
    // Also keeps -1 from reaching kill(), where it would address every process that may be
    // signalled.
    if (driver_ <= 0) {
        return;
    }
    if (onFuse(mountPoint_)) {
        if (detach || ::umount2(mountPoint_.c_str(), 0) != 0) {
            if (::umount2(mountPoint_.c_str(), MNT_DETACH) != 0) {
                // Without the right to unmount directly, as the user who mounted it.
                runCommand("fusermount -u -z " + quoted(mountPoint_.string()));
            }
        }
    }
    // driver_ stays set, so mounted() remains true until unmount() or the destructor reaps the
    // process.
    if (detach) {
        return; // the driver ends once the last open file is closed
    }
    if (!testsupport::reapedWithin(driver_, 20s)) {
        ::kill(driver_, SIGKILL);
        testsupport::reapedWithin(driver_, 5s);
    }
    driver_ = -1;
}

} // namespace quellrec::removable
