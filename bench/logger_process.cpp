/*
 * Starts a program with posix_spawn in a chosen directory and follows it through stops to its end.
 * The wait functions set reaped_ once the kernel has handed over the final status, and the
 * destructor kills and collects the child only while that flag is unset. A caller answers a stop
 * seen by waitStopped with resume before it waits for the exit.
 */
#include "bench/logger_process.h"

#include "bench/scratch.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quellrec::bench {

namespace fs = std::filesystem;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const fs::path& directory, const std::vector<std::string>& environment,
                           const fs::path& output) {
    std::vector<std::string> texts;
    for (char** entry = environ; *entry; ++entry) {
        // Searching from position 0 can match only at the start, so this is a prefix test.
        if (std::string(*entry).rfind("LUMVEX_", 0) != 0) {
            texts.emplace_back(*entry);
        }
    }
    texts.insert(texts.end(), environment.begin(), environment.end());
    // Pointers are taken only once texts is complete, since growing the vector could move the
    // strings they point into.
    std::vector<char*> envp;
    for (auto& text : texts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order added, so a relative output path is resolved inside directory.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    const std::string target = output.empty() ? std::string("/dev/null") : output.string();
    posix_spawn_file_actions_addopen(&actions, 1, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const int error =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    check(error == 0, "cannot start " + program);
}

ChildProcess::~ChildProcess() {
    // A collected pid may already belong to another process and must not be signalled. SIGKILL
    // also ends a stopped child, so the wait does not hang on one.
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

void ChildProcess::waitStopped() {
    int status = 0;
    checkSystem(::waitpid(pid_, &status, WUNTRACED) == pid_, "waitpid failed");
    if (!WIFSTOPPED(status)) {
        reaped_ = true;
        throw std::runtime_error("the child ended (status " + std::to_string(status) +
                                 ") instead of stopping");
    }
}

void ChildProcess::signal(int signal) {
    checkSystem(::kill(pid_, signal) == 0, "kill failed");
}

void ChildProcess::resume() {
    signal(SIGCONT);
}

int ChildProcess::waitExit() {
    int status = 0;
    for (;;) {
        checkSystem(::waitpid(pid_, &status, 0) == pid_, "waitpid failed");
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            break;
        }
    }
    reaped_ = true;
    // A child killed by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace quellrec::bench
