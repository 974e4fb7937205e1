#pragma once

// A file system in user space, mounted by its driver run in the foreground as a child of the
// test, so the test knows the driver's process: the driver is told to end when the test process
// dies (PR_SET_PDEATHSIG), so a crashed test leaves no mount behind. Needs /dev/fuse and the
// right to mount; where either is missing, problem() says why and the test skips.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quellrec::removable {

class FuseDriver {
public:
    FuseDriver() = default;
    FuseDriver(const FuseDriver&) = delete;
    FuseDriver& operator=(const FuseDriver&) = delete;
    // Unmounts (detached if busy) and waits for the driver to end.
    ~FuseDriver();

    // Runs `command` (the driver and its arguments, with its foreground option) and waits until
    // `mountPoint` is a FUSE mount; the driver's output goes to `log`. problem() tells how it went.
    void mount(const std::vector<std::string>& command, const std::filesystem::path& mountPoint,
               const std::filesystem::path& log);
    // Detaches the mount at once, while files may be in use (umount -l); the driver ends when
    // the last one is closed.
    void detach();
    // Unmounts and waits for the driver to end (20 s at most, then it is killed).
    void unmount();

    const std::string& problem() const { return problem_; }
    bool mounted() const { return driver_ > 0; }

private:
    void stop(bool detach);

    std::filesystem::path mountPoint_;
    std::string problem_ = "not mounted";
    pid_t driver_ = -1;
};

// Why FUSE cannot be used here (the driver program missing, no /dev/fuse), or empty.
std::string fuseProblem(const std::string& driver);

// The output of a command run through the shell, and whether it succeeded; bounded by
// `limit` (the command is killed after it).
struct CommandResult {
    bool succeeded = false;
    std::string output;
};
CommandResult runCommand(const std::string& command,
                         std::chrono::seconds limit = std::chrono::seconds(60));

// `word` quoted for the shell.
std::string quoted(const std::string& word);

} // namespace quellrec::removable
