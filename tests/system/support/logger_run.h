#pragma once

// Runs the real quellrec program the way a host would: in a fresh working directory of its
// own, with a chosen simulator scenario and the simulator's call trace, optionally
// interrupted, always bounded by a timeout. Also reads what a run leaves behind: the status
// file, the trace and the stored measurement files.

#include "testsupport/temp_dir.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellrec::lsf {
class LSF;
}
namespace quellrec::lsf::test {
struct Chunk;
}

namespace quellrec::systest {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// A scenario with the generator "SIM-AWG" (20001, device flag set) and the two-channel
// oscilloscope "SIM-SCOPE" (10001) whose data are ready at the first poll.
Json quickScenario();
// The description of the demo's settings file (examples/demo.json), which fits the devices
// of quickScenario().
Json demoSettings();
// `scenario` with one more fault entry.
Json withFault(Json scenario, Json fault);
// The fault entry that interrupts the run (SIGINT) during call `call` of `function`: the stop
// request takes effect at the next stop point.
Json interruptDuring(const std::string& function, std::size_t call);
// `scenario` whose oscilloscope start number `start` is interrupted: the run stores `start` - 1
// measurements and then ends normally.
Json interruptedAtStart(std::size_t start, Json scenario = quickScenario());

// A fresh directory for one run, removed with everything in it afterwards.
class Workspace {
public:
    // `withDataDirectory`: make the default destination "data".
    explicit Workspace(bool withDataDirectory = true);

    const std::filesystem::path& path() const { return directory_.path(); }
    std::filesystem::path file(const std::string& name) const { return directory_.file(name); }

    // Writes the simulator scenario that runs in this workspace use (LUMVEX_HW_SIM).
    void writeScenario(const Json& scenario, const std::string& name = "scenario.json");
    // Builds a settings file from a description with the lsf tool (default: the file the
    // logger reads by default).
    void writeSettings(const Json& description, const std::string& name = "standalone.lsf");
    // Both files a run reads, under their default names.
    void writeScenarioAndSettings(const Json& scenario, const Json& description = demoSettings());

    // The status file's record; null when the file is missing or empty.
    Json status(const std::string& name = "statuslog.txt") const;
    // The simulator trace, one object per call, in call order; empty when there is none.
    std::vector<Json> trace(const std::string& name = "trace.jsonl") const;
    // The trace entries of one function.
    std::vector<Json> calls(const std::string& function,
                            const std::string& name = "trace.jsonl") const;
    // Names in a destination directory, sorted.
    std::vector<std::string> stored(const std::string& directory = "data") const;

private:
    testsupport::TempDir directory_{"quellrec-system"};
};

struct RunOptions {
    std::vector<std::string> arguments;
    // Added to (or replacing) the test's own environment. LUMVEX_HW_SIM points at the
    // workspace's scenario.json when one was written, LUMVEX_HW_TRACE at trace.jsonl; an
    // empty value here removes the variable.
    std::map<std::string, std::string> environment;
    // The run is killed (and reported as timed out) when it lasts longer.
    std::chrono::milliseconds timeout = 30s;
    // Standard output and error go to PREFIXstdout.txt and PREFIXstderr.txt in the workspace,
    // so that several runs in one workspace keep theirs apart.
    std::string outputPrefix;
    // Standard error is the journal, as under systemd: JOURNAL_STREAM names PREFIXstderr.txt
    // (made before the start, so that the logger's opening keeps its inode). The logger then
    // writes its history there.
    bool journal = false;
    // Words in front of the program, which the wrapper then runs (a shell setting limits,
    // strace, setpriv to run it as another user); the emulator of a cross build comes after them.
    // Its process is the one that interrupt() and signal() reach, so a wrapped run is best stopped
    // by a simulator fault.
    std::vector<std::string> wrapper;
    // The program to run instead of the built logger (a copy of it placed elsewhere).
    std::string program;
};

// The logger binary the build made, for tests that run a copy of it.
std::filesystem::path builtLogger();

// The standard output of the lsf tool the build made, run with `arguments`; throws with it
// when the tool fails (its standard error goes to the test's).
std::string lsfOutput(const std::vector<std::string>& arguments);

// "DEVICE:INODE" of a file, as JOURNAL_STREAM names the stream it is connected to.
std::string journalStreamOf(const std::filesystem::path& path);

inline RunOptions withArguments(std::vector<std::string> arguments) {
    RunOptions options;
    options.arguments = std::move(arguments);
    return options;
}

struct RunResult {
    bool timedOut = false;
    bool exited = false;
    int exitStatus = -1; // when exited
    int signal = 0;      // when ended by a signal
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
};

// One running logger. The destructor kills a run still going.
class LoggerProcess {
public:
    LoggerProcess(const Workspace& workspace, RunOptions options = {});
    LoggerProcess(const LoggerProcess&) = delete;
    LoggerProcess& operator=(const LoggerProcess&) = delete;
    ~LoggerProcess();

    void signal(int number);
    void interrupt(); // SIGINT
    // Polls `condition` every few milliseconds until it holds (true), the process ends or
    // `limit` passes (false).
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    bool running();
    RunResult wait();
    pid_t pid() const { return pid_; }

private:
    bool reap(bool block);

    const Workspace& workspace_;
    RunOptions options_;
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point started_;
    RunResult result_;
    bool finished_ = false;
};

RunResult runLogger(const Workspace& workspace, RunOptions options = {});
// Writes `scenario` and the settings file of `description` into the workspace, then runs there
// to the end.
RunResult runOn(Workspace& workspace, const Json& scenario,
                const Json& description = demoSettings(), RunOptions options = {});

// The file mode mask the loggers started meanwhile inherit, for as long as it lives.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// A stored or working file opened with the logger's own loading code.
std::shared_ptr<quellrec::lsf::LSF> openLsf(const std::filesystem::path& path);
// The "SRC " list of channel `number` in the "INST" list of a file's tree (read with
// quellrec::lsf::test::readTree), or null.
const quellrec::lsf::test::Chunk* findChannel(const quellrec::lsf::test::Chunk& root,
                                              std::uint32_t number);

// True for the name of a stored measurement: time text with "-" for ":" and ".", "_",
// serial number, ".lsf" (the logger's own pattern, lsf/measurement_name.h).
bool isMeasurementName(const std::string& name);

} // namespace quellrec::systest
