/*
 * Starts the logger as a child process in a workspace directory, follows it to its end and
 * collects what it leaves behind. A Workspace supplies the input files and reads the results;
 * LoggerProcess turns it and the RunOptions into an environment, an argument list and
 * redirections, and spawns the child from its constructor. After that, reap() is the one place
 * that collects the child's status, and running(), waitUntil(), wait() and the destructor go
 * through it. The workspace is held by reference and must outlive the process object. The
 * remaining functions build scenarios and look into measurement files.
 */
#include "tests/system/support/logger_run.h"

#include "lsf/lsf.h"
#include "lsf/measurement_name.h"
#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/files.h"
#include "testsupport/trace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
namespace lsftest = quellrec::lsf::test;

namespace quellrec::systest {

using namespace quellrec::lsf;

namespace {

// Owners of posix_spawn's file actions and attributes.
class SpawnActions {
public:
    SpawnActions() { check(::posix_spawn_file_actions_init(&actions_)); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }

    // The mode 0644 matters only when `flags` has O_CREAT, and the umask still narrows it. The
    // path is copied into the actions, so a temporary string will do.
    void open(int fd, const std::string& path, int flags) {
        check(::posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0644));
    }
    // Takes effect in the child alone; the test keeps its own working directory. Actions run in
    // the order they were added.
    void chdir(const std::string& directory) {
        check(::posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str()));
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

    // These functions return the error number instead of setting errno, so the return value itself
    // has to be checked.
    static void check(int error) {
        if (error != 0) {
            throw std::system_error(error, std::generic_category(), "posix_spawn_file_actions");
        }
    }

private:
    posix_spawn_file_actions_t actions_;
};

// An empty signal mask and SIGINT at its default in the child.
class SpawnAttributes {
public:
    SpawnAttributes() {
        SpawnActions::check(::posix_spawnattr_init(&attributes_));
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        // exec resets caught signals but keeps ignored ones. If the test was started with SIGINT
        // ignored, interrupt() would have no effect on the child without this.
        sigaddset(&defaults, SIGINT);
        SpawnActions::check(::posix_spawnattr_setsigmask(&attributes_, &none));
        SpawnActions::check(::posix_spawnattr_setsigdefault(&attributes_, &defaults));
        // The mask and the default set count only when their flags are set; without this call the
        // child would inherit both from the test.
        SpawnActions::check(::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK |
                                                                         POSIX_SPAWN_SETSIGDEF));
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// The words in front of a built program's path: the emulator in a cross build, none natively.
std::vector<std::string> programCommand(const std::string& program) {
    std::vector<std::string> words;
    // Extraction splits at white space, so a runner of "emu -L root" gives three words in front of
    // the program, and a blank one gives none.
    std::istringstream runner(QUELLREC_PROGRAM_RUNNER);
    for (std::string word; runner >> word;) {
        words.push_back(word);
    }
    words.push_back(program);
    return words;
}

} // namespace

std::filesystem::path builtLogger() {
    return QUELLREC_BINARY;
}

std::string journalStreamOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw std::system_error(errno, std::generic_category(), "stat " + path.string());
    }
    // Both numbers are written in decimal, so device 2049 and inode 131 give "2049:131". stat
    // follows symbolic links, so the numbers are those of the target.
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

namespace {

// Runs a command to its end and gives its output (with its standard error, or with that
// left to the test's own); fails with the output when it does not succeed.
std::string runTool(const std::vector<std::string>& command, bool withErrors = true) {
    std::string line;
    for (const auto& word : command) {
        line += "'" + word + "' ";
    }
    if (withErrors) {
        line += "2>&1";
    }
    std::string output;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) {
        throw std::runtime_error("cannot run " + line);
    }
    char buffer[256];
    // A line longer than the buffer arrives in pieces of up to 255 characters, which the appending
    // joins again. Reading to the end before pclose keeps the tool from blocking on a full pipe or
    // writing to a closed one.
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    // pclose waits for the command and gives its wait status: nonzero for a failing exit code as
    // well as for a death by signal.
    if (::pclose(pipe) != 0) {
        throw std::runtime_error(line + " failed: " + output);
    }
    return output;
}

} // namespace

Workspace::Workspace(bool withDataDirectory) {
    if (withDataDirectory) {
        fs::create_directory(file("data"));
    }
}

void Workspace::writeScenario(const Json& scenario, const std::string& name) {
    testsupport::writeFile(file(name), scenario.dump(2));
}

void Workspace::writeSettings(const Json& description, const std::string& name) {
    // The suffix is added to the whole name, so "standalone.lsf" is built from
    // "standalone.lsf.json" and the two files never collide.
    const fs::path descriptionPath = file(name + ".json");
    testsupport::writeFile(descriptionPath, description.dump(2));
    auto command = programCommand(QUELLREC_LSF_TOOL);
    command.insert(command.end(), {"build", descriptionPath.string(), "-o", file(name).string()});
    runTool(command);
    // Leaves just the built settings file for the run to find. When the tool fails, runTool throws
    // first and the description stays in the workspace.
    fs::remove(descriptionPath);
}

void Workspace::writeScenarioAndSettings(const Json& scenario, const Json& description) {
    writeScenario(scenario);
    writeSettings(description);
}

std::string lsfOutput(const std::vector<std::string>& arguments) {
    auto command = programCommand(QUELLREC_LSF_TOOL);
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Standard error is kept out, so that a warning cannot mix with the text the caller compares
    // or parses.
    return runTool(command, false);
}

Json Workspace::status(const std::string& name) const {
    const std::string text = testsupport::readFileIfExists(file(name));
    // Empty text is not valid JSON and would make parse throw, so it becomes a null value here.
    // Text that breaks off halfway still throws.
    return text.empty() ? Json() : Json::parse(text);
}

std::vector<Json> Workspace::trace(const std::string& name) const {
    return testsupport::readTrace(file(name));
}

std::vector<Json> Workspace::calls(const std::string& function, const std::string& name) const {
    return testsupport::tracedCalls(file(name), function);
}

std::vector<std::string> Workspace::stored(const std::string& directory) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file(directory))) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

LoggerProcess::LoggerProcess(const Workspace& workspace, RunOptions options)
    : workspace_(workspace), options_(std::move(options)) {
    // The environment: the test's own, without any simulator settings of its caller, then
    // this run's.
    std::map<std::string, std::string> environment;
    // Splits at the first "=", so "A=b=c" gives the key "A" and the value "b=c". The rfind from
    // position 0 is a prefix test: it drops "LUMVEX_X" but keeps "MY_LUMVEX_X".
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos && text.rfind("LUMVEX_", 0) != 0) {
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    if (fs::exists(workspace.file("scenario.json"))) {
        environment["LUMVEX_HW_SIM"] = workspace.file("scenario.json").string();
    }
    environment["LUMVEX_HW_TRACE"] = workspace.file("trace.jsonl").string();
    // Applied after the simulator variables so that a test can replace or remove those too.
    // JOURNAL_STREAM is set later still, so with `journal` it wins over an entry here.
    for (const auto& [key, value] : options_.environment) {
        if (value.empty()) {
            environment.erase(key);
        } else {
            environment[key] = value;
        }
    }
    const fs::path errorFile = workspace.file(options_.outputPrefix + "stderr.txt");
    if (options_.journal) {
        // The file must exist before its inode can be read. The child's O_TRUNC open then empties
        // this same file instead of making a new one, so the numbers stay right.
        std::ofstream(errorFile).close();
        environment["JOURNAL_STREAM"] = journalStreamOf(errorFile);
    }

    // The order is wrapper, emulator, program, arguments: a wrapper {"strace"} and a runner "emu"
    // give "strace emu PROGRAM ARGUMENTS".
    std::vector<std::string> argumentTexts = options_.wrapper;
    const std::vector<std::string> program =
        programCommand(options_.program.empty() ? QUELLREC_BINARY : options_.program);
    argumentTexts.insert(argumentTexts.end(), program.begin(), program.end());
    argumentTexts.insert(argumentTexts.end(), options_.arguments.begin(), options_.arguments.end());
    // The pointers refer to the characters inside argumentTexts, so that vector must not change
    // between here and the spawn. The same holds for envp and environmentTexts below. Both arrays
    // need the closing null pointer.
    std::vector<char*> argv;
    for (auto& text : argumentTexts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts;
    for (const auto& [key, value] : environment) {
        environmentTexts.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& text : environmentTexts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    // posix_spawn, not fork: a forked child of this process would run its opens through the
    // preloads of the test (umockdev, the sanitizers), whose locks another thread may have held
    // at the fork, and hang there.
    SpawnActions actions;
    // Reading standard input gives end of file at once, so the child can neither wait for a
    // terminal nor take input meant for the test.
    actions.open(0, "/dev/null", O_RDONLY);
    actions.open(1, workspace.file(options_.outputPrefix + "stdout.txt").string(),
                 O_WRONLY | O_CREAT | O_TRUNC);
    actions.open(2, errorFile.string(), O_WRONLY | O_CREAT | O_TRUNC);
    actions.chdir(workspace.path().string());
    // The test's own handlers and mask must not leak into the logger.
    SpawnAttributes attributes;
    // The base for both `elapsed` and the timeout, taken before the spawn so that the start-up
    // counts.
    started_ = std::chrono::steady_clock::now();
    const int error =
        ::posix_spawnp(&pid_, argv[0], actions.get(), attributes.get(), argv.data(), envp.data());
    if (error != 0) {
        // posix_spawnp leaves the pid unspecified on failure.
        pid_ = -1;
        throw std::system_error(error, std::generic_category(), "posix_spawn " + argumentTexts[0]);
    }
}

LoggerProcess::~LoggerProcess() {
    // A reaped pid may already belong to another process, so it is never killed again. After the
    // kill, the blocking reap keeps the child from remaining as a zombie.
    if (!finished_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
}

void LoggerProcess::signal(int number) {
    // A child that has ended but is not yet reaped still holds its pid, so the signal cannot reach
    // a stranger. Once it is reaped, the call does nothing.
    if (!finished_) {
        ::kill(pid_, number);
    }
}

void LoggerProcess::interrupt() {
    signal(SIGINT);
}

// Collects the child's status once and returns true from then on. Without `block` it returns at
// once, false while the child still runs.
bool LoggerProcess::reap(bool block) {
    if (finished_) {
        return true;
    }
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (done != pid_) {
        return false;
    }
    finished_ = true;
    // Measured when the end is noticed, not when it happens, so it includes the delay until the
    // caller's next poll.
    result_.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started_);
    // An exit with 3 gives exited true and exitStatus 3; a death by SIGKILL leaves exited false
    // and exitStatus -1 and sets signal to 9.
    if (WIFEXITED(status)) {
        result_.exited = true;
        result_.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result_.signal = WTERMSIG(status);
    }
    return true;
}

bool LoggerProcess::running() {
    // Not a pure query: it reaps a child that has ended, and so fills in the status and elapsed
    // time.
    return !reap(false);
}

bool LoggerProcess::waitUntil(const std::function<bool()>& condition,
                              std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        if (!running()) {
            // The process may have met the condition after the check above and just before ending,
            // so its final state is checked once more.
            return condition();
        }
        std::this_thread::sleep_for(5ms);
    }
    // One last check after the limit; a limit of zero therefore still tests the condition once.
    return condition();
}

RunResult LoggerProcess::wait() {
    // Counted from the start of the process, not from this call: with a timeout of 30 s and 12 s
    // already spent in waitUntil(), 18 s remain.
    const auto end = started_ + options_.timeout;
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid_, SIGKILL);
            // A child that ended by itself just before the kill keeps its real exit status here,
            // although timedOut is set.
            reap(true);
            result_.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    // Read after the child has been reaped, so that its own output is complete. A second wait()
    // finds it finished and reads the files again.
    result_.out = testsupport::readFile(workspace_.file(options_.outputPrefix + "stdout.txt"));
    result_.err = testsupport::readFile(workspace_.file(options_.outputPrefix + "stderr.txt"));
    return result_;
}

RunResult runLogger(const Workspace& workspace, RunOptions options) {
    LoggerProcess process(workspace, std::move(options));
    return process.wait();
}

RunResult runOn(Workspace& workspace, const Json& scenario, const Json& description,
                RunOptions options) {
    workspace.writeScenarioAndSettings(scenario, description);
    return runLogger(workspace, std::move(options));
}

Json quickScenario() {
    Json channel = {{"raw_type", 32},
                    {"enabled", true},
                    {"range", 4.0},
                    {"signal", {{"shape", "sine"}, {"frequency", 1000}, {"amplitude", 1.0}}}};
    // Json::array keeps these lists arrays, since nlohmann's braces turn a list of pairs that
    // begin with strings into an object. Both channels are copies of the one above and carry the
    // same signal.
    return Json{{"devices", Json::array({Json{{"type", "generator"},
                                              {"name", "SIM-AWG"},
                                              {"serial", 20001},
                                              {"io_flag", true},
                                              {"data_raw_type", 2},
                                              {"trigger_inputs", {1}},
                                              {"trigger_outputs", {5}}},
                                         Json{{"type", "oscilloscope"},
                                              {"name", "SIM-SCOPE"},
                                              {"serial", 10001},
                                              {"trigger_inputs", {1, 2}},
                                              {"pacing", "polls"},
                                              {"data_ready_after_polls", 0},
                                              {"channels", Json::array({channel, channel})}}})},
                {"faults", Json::array()}};
}

Json demoSettings() {
    return Json::parse(testsupport::readFile(QUELLREC_DEMO_DESCRIPTION));
}

Json withFault(Json scenario, Json fault) {
    // The scenario is a copy, so the caller's stays unchanged. If it has no "faults" yet, the
    // entry is created as null and push_back turns it into an array.
    scenario["faults"].push_back(std::move(fault));
    return scenario;
}

Json interruptDuring(const std::string& function, std::size_t call) {
    return {{"function", function}, {"call", call}, {"signal", SIGINT}};
}

Json interruptedAtStart(std::size_t start, Json scenario) {
    // Calls count from 1: a start of 3 lets two starts pass and sends SIGINT during the third.
    return withFault(std::move(scenario), interruptDuring("lumvex_hw_oscilloscope_start", start));
}

std::shared_ptr<LSF> openLsf(const fs::path& path) {
    return std::make_shared<LSF>(path.string(), 1);
}

// Finds a channel by its stored number, not its position, and passes over lists without one. The
// result comes from lookups in `root`, which should stay alive while it is used. Chunk names have
// four characters, hence the blanks in "SRC " and "NUM ".
const lsftest::Chunk* findChannel(const lsftest::Chunk& root, std::uint32_t number) {
    const lsftest::Chunk* scope = root.findList("INST");
    if (!scope) {
        return nullptr;
    }
    for (const lsftest::Chunk* channel : scope->lists("SRC ")) {
        const lsftest::Chunk* numberChunk = channel->find("NUM ");
        if (numberChunk && lsftest::valueOf<std::uint32_t>(numberChunk->data) == number) {
            return channel;
        }
    }
    return nullptr;
}

bool isMeasurementName(const std::string& name) {
    return lsf::isMeasurementFileName(name);
}

} // namespace quellrec::systest
