#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quellrec::bench {

// A program started by the benchmark (the logger, or a helper), its standard output
// written to `output` (thrown away when empty). The environment is this process's without the
// simulator's variables, plus `environment`. Waited for (and killed first, if still running) by the
// destructor.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& directory,
                 const std::vector<std::string>& environment,
                 const std::filesystem::path& output = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // Waits until the child stops itself (SIGSTOP); throws when it ends instead.
    void waitStopped();
    void signal(int signal);
    void resume();
    // Waits for the end; the exit status (128 + signal number after a signal).
    int waitExit();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

} // namespace quellrec::bench
