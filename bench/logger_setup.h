#pragma once

#include "status/service_notifier.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quellrec::lsf {
class LSF;
}
namespace Lumvex::Hardware {
class Oscilloscope;
}
namespace quellrec::status {
class RGBLED;
class StatusLog;
} // namespace quellrec::status
namespace quellrec::app {
class OutputStore;
class RunLock;
} // namespace quellrec::app

namespace quellrec::bench {

// A simulated fault that only raises `signal` at the `call`th oscilloscope start (every
// start when `call` is 0), so a run can be timed, paused or ended at a cycle's start.
nlohmann::json startSignal(int call, int signal);

// One oscilloscope with two 16-bit channels (raw type 32) holding a constant level, data
// ready at the first poll, and `faults`.
nlohmann::json benchScenario(std::uint64_t recordLength, const nlohmann::json& faults);

// Writes `scenario` to `path`.
void writeScenario(const std::filesystem::path& path, const nlohmann::json& scenario);

// Makes the settings file `settingsFile` (2 channels at 1 MS/s, 12 bits) with the lsf tool.
void buildSettingsFile(const std::filesystem::path& settingsFile);

// Paths of one run of the logger.
struct RunFiles {
    std::filesystem::path settings;    // read only
    std::filesystem::path working;     // the working copy
    std::filesystem::path destination; // the stored files
    std::filesystem::path status;      // the status file
};

// The logger's objects as its driver makes them, in this process, on the simulator named by
// LUMVEX_HW_SIM: LED, status file, the run's locks, store (in the locked directory, checking
// the working copy's lock before each store), hardware library, working copy, the first
// oscilloscope, configured from the settings. Destroyed in the reverse order.
class InProcessLogger {
public:
    explicit InProcessLogger(const RunFiles& files);
    InProcessLogger(const InProcessLogger&) = delete;
    InProcessLogger& operator=(const InProcessLogger&) = delete;
    ~InProcessLogger();

    // The measurement cycle until a stop request.
    void runCycles();
    Lumvex::Hardware::Oscilloscope& scope() { return *scope_; }

private:
    struct Library {
        Library();
        Library(const Library&) = delete;
        Library& operator=(const Library&) = delete;
        ~Library();
    };

    // From the environment, as the driver makes it: the cycle's cost with NOTIFY_SOCKET
    // and WATCHDOG_USEC set can be measured.
    quellrec::status::ServiceNotifier notifier_;
    std::unique_ptr<quellrec::status::RGBLED> led_;
    std::unique_ptr<quellrec::status::StatusLog> log_;
    // The run's locks, and the store that checks the working copy's before each store.
    std::unique_ptr<quellrec::app::RunLock> lock_;
    std::unique_ptr<quellrec::app::OutputStore> store_;
    std::optional<Library> library_;
    std::shared_ptr<quellrec::lsf::LSF> settings_;
    std::unique_ptr<Lumvex::Hardware::Oscilloscope> scope_;
    std::string serial_;
};

} // namespace quellrec::bench
