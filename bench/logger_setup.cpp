/*
 * Prepares the inputs of a benchmark run, the simulator's scenario and the settings file, and
 * builds the logger's objects inside the benchmark process. The constructor takes the run's locks
 * before it starts the hardware library, then loads the settings and opens and configures the
 * first listed oscilloscope. runCycles works on what the constructor left behind, and teardown
 * releases the oscilloscope and settings while the library is still up.
 */
#include "bench/logger_setup.h"

#include "app/driver.h"
#include "app/measurement_cycle.h"
#include "app/output_store.h"
#include "app/run_lock.h"
#include "bench/scratch.h"
#include "config/oscilloscope_config.h"
#include "instrument/objects.h"
#include "lsf/lsf.h"
#include "lsf/scope_section.h"
#include "status/dummy_led.h"
#include "status/rgb_led.h"
#include "status/status_log.h"
#include "testsupport/files.h"

#include <lumvex/hw.h>

#include <cstdlib>

namespace quellrec::bench {

using namespace quellrec::app;
using namespace quellrec::lsf;
using namespace quellrec::status;

namespace fs = std::filesystem;
using Json = nlohmann::json;

Json startSignal(int call, int signal) {
    Json fault{{"function", "lumvex_hw_oscilloscope_start"}, {"signal", signal}};
    // startSignal(3, SIGSTOP) names call 3; for 0 the key is left out altogether.
    if (call > 0) {
        fault["call"] = call;
    }
    return fault;
}

Json benchScenario(std::uint64_t recordLength, const Json& faults) {
    // A constant level keeps the simulator's sample making out of the steady state.
    const Json channel = {{"raw_type", 32},
                          {"enabled", true},
                          {"range", 4.0},
                          {"signal", {{"shape", "dc"}, {"offset", 0.5}}}};
    return Json{{"devices", Json::array({Json{{"type", "oscilloscope"},
                                              {"name", "BENCH-SCOPE"},
                                              {"serial", 10001},
                                              {"pacing", "polls"},
                                              {"data_ready_after_polls", 0},
                                              {"record_length", recordLength},
                                              {"channels", Json::array({channel, channel})}}})},
                {"faults", faults}};
}

void writeScenario(const fs::path& path, const Json& scenario) {
    testsupport::writeFile(path, scenario.dump());
}

void buildSettingsFile(const fs::path& settingsFile) {
    auto channel = [](int number) {
        return Json{{"number", number},
                    {"sampler", {{"next", {{"sample_rate", 1e6}, {"resolution", 12}}}}},
                    {"trigger", {{"next", {{"pre_sample_ratio", 0.5}}}}}};
    };
    const Json description{{"oscilloscope", {{"channels", Json::array({channel(1), channel(2)})}}}};
    // The description lies beside the settings file, run.lsf giving run.lsf.json, and is removed
    // once the tool has read it.
    const fs::path descriptionFile = settingsFile.string() + ".json";
    testsupport::writeFile(descriptionFile, description.dump());
    // The single quotes keep a path with spaces in one shell word.
    const std::string command = std::string("'") + QUELLREC_LSF_TOOL + "' build '" +
                                descriptionFile.string() + "' -o '" + settingsFile.string() +
                                "' >/dev/null";
    check(std::system(command.c_str()) == 0, "lsf build failed");
    fs::remove(descriptionFile);
}

// Ties init and fini to the lifetime of library_. If the constructor throws later on,
// ~InProcessLogger does not run, but the member's own destruction still calls fini, after scope_
// and settings_, which are declared behind it.
InProcessLogger::Library::Library() {
    lumvex_hw_init();
}

InProcessLogger::Library::~Library() {
    lumvex_hw_fini();
}

// notifier_ is declared first, so it exists before the status log takes its address and outlives
// the log. The lock's RunFiles needs its full name because this namespace has a struct of the same
// name.
InProcessLogger::InProcessLogger(const RunFiles& files)
    : led_(std::make_unique<RGBLED>(DummyLED("red"), DummyLED("green"), DummyLED("blue"))),
      log_(std::make_unique<StatusLog>(files.status.string(), &notifier_)),
      lock_(std::make_unique<RunLock>(quellrec::app::RunFiles{
          files.working.string(), files.destination.string(), files.status.string()})) {
    lock_->throwIfInUse();
    const std::string lockFile = RunLock::lockFileOf(files.working.string());
    // The callback keeps a pointer to this object, which stays valid because the class cannot be
    // copied. lock_ is declared before store_ and so outlives it.
    store_ = std::make_unique<OutputStore>(
        lock_->takeDestination(), files.destination,
        std::vector<fs::path>{files.settings, files.working, files.status, lockFile},
        [this] { lock_->checkWorkingCopyLock(); });
    library_.emplace();
    Lumvex::Hardware::setLibraryIoFlag(true);
    settings_ = loadSettings(files.settings.string(), files.working.string());
    // The list has to be filled before the item at index 0 can be fetched from it.
    lumvex_hw_devicelist_update();
    {
        const Lumvex::Hardware::DeviceListItem item(lumvex_hw_devicelist_get_item_by_index(0));
        scope_ = std::make_unique<Lumvex::Hardware::Oscilloscope>(
            lumvex_hw_devicelistitem_open_oscilloscope(item.handle()));
    }
    check(lumvex_hw_get_last_status() == 0, "the simulated oscilloscope did not open");
    serial_ = std::to_string(lumvex_hw_device_get_serial_number(scope_->handle()));
    // Checked before the dereference below; runCycles relies on it too.
    check(settings_->scopeSection() != nullptr, "the settings file has no oscilloscope");
    quellrec::config::configureOscilloscope(*scope_, *settings_->scopeSection());
}

// The oscilloscope goes before the library that serves it. Defined here because the header only
// forward-declares the types held by the unique pointers.
InProcessLogger::~InProcessLogger() {
    scope_.reset();
    settings_.reset();
    library_.reset();
}

void InProcessLogger::runCycles() {
    MeasurementCycle cycle(*scope_, *settings_->scopeSection(), settings_, serial_, *store_, false,
                           *log_, *led_, notifier_, stopRequested);
    cycle.run();
}

} // namespace quellrec::bench
