#include "tests/system/support/logger_run.h"

#include "lsf/lsf.h"
#include "lsf/tests/support/lsf_builder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace systest {

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Runs a command to its end and fails with its output when it does not succeed.
void runTool(const std::vector<std::string>& command) {
    std::string line;
    for (const auto& word : command) {
        line += "'" + word + "' ";
    }
    line += "2>&1";
    std::string output;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) {
        throw std::runtime_error("cannot run " + line);
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    if (::pclose(pipe) != 0) {
        throw std::runtime_error(line + " failed: " + output);
    }
}

} // namespace

Workspace::Workspace(bool withDataDirectory) {
    std::string pattern = (fs::temp_directory_path() / "quellrec-system-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
    if (withDataDirectory) {
        fs::create_directory(path_ / "data");
    }
}

Workspace::~Workspace() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void Workspace::writeScenario(const Json& scenario, const std::string& name) {
    writeText(file(name), scenario.dump(2));
}

void Workspace::writeSettings(const Json& description, const std::string& name) {
    const fs::path descriptionPath = file(name + ".json");
    writeText(descriptionPath, description.dump(2));
    runTool({QUELLREC_LSF_TOOL, "build", descriptionPath.string(), "-o", file(name).string()});
    fs::remove(descriptionPath);
}

Json Workspace::status(const std::string& name) const {
    const std::string text = readText(file(name));
    return text.empty() ? Json() : Json::parse(text);
}

std::vector<Json> Workspace::trace(const std::string& name) const {
    std::vector<Json> entries;
    std::ifstream in(file(name));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            entries.push_back(Json::parse(line));
        }
    }
    return entries;
}

std::vector<Json> Workspace::calls(const std::string& function, const std::string& name) const {
    std::vector<Json> found;
    for (auto& entry : trace(name)) {
        if (entry.value("fn", "") == function) {
            found.push_back(std::move(entry));
        }
    }
    return found;
}

std::vector<std::string> Workspace::stored(const std::string& directory) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file(directory))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

LoggerProcess::LoggerProcess(const Workspace& workspace, RunOptions options)
    : workspace_(workspace), options_(std::move(options)) {
    // The environment: the test's own, without any simulator settings of its caller, then
    // this run's.
    std::map<std::string, std::string> environment;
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
    for (const auto& [key, value] : options_.environment) {
        if (value.empty()) {
            environment.erase(key);
        } else {
            environment[key] = value;
        }
    }

    // Everything the child needs is made before the fork: after it only exec and the calls
    // allowed in a forked child of a threaded process run.
    std::vector<std::string> argumentTexts{QUELLREC_BINARY};
    argumentTexts.insert(argumentTexts.end(), options_.arguments.begin(), options_.arguments.end());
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
    const std::string directory = workspace.path().string();
    const std::string outPath = workspace.file("stdout.txt").string();
    const std::string errPath = workspace.file("stderr.txt").string();

    started_ = std::chrono::steady_clock::now();
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (pid_ == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || ::chdir(directory.c_str()) != 0 || ::dup2(in, 0) < 0 ||
            ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(127);
        }
        // The test's own handlers and mask must not leak into the logger.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, SIG_DFL);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

LoggerProcess::~LoggerProcess() {
    if (!finished_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
}

void LoggerProcess::signal(int number) {
    if (!finished_) {
        ::kill(pid_, number);
    }
}

void LoggerProcess::interrupt() {
    signal(SIGINT);
}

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
    result_.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started_);
    if (WIFEXITED(status)) {
        result_.exited = true;
        result_.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result_.signal = WTERMSIG(status);
    }
    return true;
}

bool LoggerProcess::running() {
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
            return condition();
        }
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

RunResult LoggerProcess::wait() {
    const auto end = started_ + options_.timeout;
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid_, SIGKILL);
            reap(true);
            result_.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    result_.out = readText(workspace_.file("stdout.txt"));
    result_.err = readText(workspace_.file("stderr.txt"));
    return result_;
}

RunResult runLogger(const Workspace& workspace, RunOptions options) {
    LoggerProcess process(workspace, std::move(options));
    return process.wait();
}

Json quickScenario() {
    Json channel = {{"raw_type", 32},
                    {"enabled", true},
                    {"range", 4.0},
                    {"signal", {{"shape", "sine"}, {"frequency", 1000}, {"amplitude", 1.0}}}};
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
    return Json::parse(readText(QUELLREC_DEMO_DESCRIPTION));
}

Json withFault(Json scenario, Json fault) {
    scenario["faults"].push_back(std::move(fault));
    return scenario;
}

std::shared_ptr<LSF> openLsf(const fs::path& path) {
    return std::make_shared<LSF>(path.string(), 1);
}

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

} // namespace systest
