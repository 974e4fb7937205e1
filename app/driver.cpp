#include "app/driver.h"

#include "app/file_copy.h"
#include "app/file_system_kind.h"
#include "app/full_sleep.h"
#include "app/measurement_cycle.h"
#include "app/options.h"
#include "app/output_store.h"
#include "app/path_clash.h"
#include "app/run_lock.h"
#include "app/same_file.h"
#include "app/status_ids.h"
#include "config/generator_config.h"
#include "config/oscilloscope_config.h"
#include "failure/explanation.h"
#include "instrument/library.h"
#include "instrument/objects.h"
#include "lsf/lsf.h"
#include "lsf/scope_section.h"
#include "status/led_enumeration.h"
#include "status/rgb_led.h"
#include "status/service_notifier.h"
#include "status/status_log.h"

#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace quellrec::app {

namespace fs = std::filesystem;
using Lumvex::Hardware::DeviceListItem;
using Lumvex::Hardware::DeviceType;
using Lumvex::Hardware::Generator;
using Lumvex::Hardware::Library;
using Lumvex::Hardware::Oscilloscope;

std::atomic<bool> stopRequested{false};

void onStopSignal(int signal) {
    if (signal != SIGINT && signal != SIGQUIT) {
        return;
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    stopRequested.store(true);
}

namespace {

// The file system's own copy, with the settings file's mode. FAT and exFAT keep no mode, and a
// file system in user space may not implement mode changes: there only the data are copied. A
// directory that cannot be asked (one that does not exist) is left to the copy to report.
void copySettings(const std::string& settingsPath, const std::string& temporaryPath) {
    const fs::path directory = fs::path(temporaryPath).parent_path();
    const auto support = permissionSupportAt(directory.empty() ? "." : directory);
    if (support == PermissionSupport::notHeld) {
        copyFileContents(settingsPath, temporaryPath);
        return;
    }
    try {
        fs::copy_file(settingsPath, temporaryPath, fs::copy_options::overwrite_existing);
    } catch (const fs::filesystem_error& error) {
        if (support != PermissionSupport::untried ||
            !isModeChangeUnsupported(error.code().value())) {
            throw;
        }
        // Made anew: the refused copy left its file with the copy's first, write-only mode.
        fs::remove(temporaryPath);
        copyFileContents(settingsPath, temporaryPath);
    }
}

} // namespace

std::shared_ptr<lsf::LSF> loadSettings(const std::string& settingsPath,
                                       const std::string& temporaryPath) {
    // Removing the working copy would remove the user's settings file itself.
    if (isSameFile(settingsPath, temporaryPath)) {
        throw std::invalid_argument(workingCopyIsSettingsMessage(temporaryPath, settingsPath));
    }
    if (fs::exists(fs::status(temporaryPath))) {
        fs::remove(temporaryPath);
    }
    if (fs::exists(fs::status(settingsPath))) {
        copySettings(settingsPath, temporaryPath);
    }
    return std::make_shared<lsf::LSF>(temporaryPath, 1);
}

namespace {

// Walks the device list for the first device of `type` that `open` opens and `accept`
// takes; the others are closed again as the walk goes on.
template <class Device, class Accept>
std::unique_ptr<Device> findDevice(const Library& library, DeviceType type,
                                   std::unique_ptr<Device> (DeviceListItem::*open)() const,
                                   Accept accept) {
    for (std::uint32_t index = 0; index < library.deviceCount(); ++index) {
        const DeviceListItem item = library.deviceListItem(index);
        if (!item.canOpen(type)) {
            continue;
        }
        std::unique_ptr<Device> device = (item.*open)();
        if (accept(*device)) {
            return device;
        }
    }
    return nullptr;
}

std::unique_ptr<Generator> findGenerator(const Library& library) {
    return findDevice<Generator>(library, DeviceType::generator, &DeviceListItem::openGenerator,
                                 [](const Generator& generator) { return generator.readIoFlag(); });
}

std::unique_ptr<Oscilloscope> findOscilloscope(const Library& library) {
    return findDevice<Oscilloscope>(
        library, DeviceType::oscilloscope, &DeviceListItem::openOscilloscope,
        [](const Oscilloscope& scope) {
            return !scope.readIoFlag() ||
                   (scope.measureModes() & Oscilloscope::measureModeBlock) != 0;
        });
}

void buildStatusLED(std::optional<status::RGBLED>& led) {
    const std::vector<status::SysfsLED> leds = status::enumerateLEDs();
    // One statement each: the order red, green, blue is part of the start-up.
    auto red = status::makeLED(leds, "led:status:red");
    auto green = status::makeLED(leds, "led:status:green");
    auto blue = status::makeLED(leds, "led:status:blue");
    led.emplace(std::move(red), std::move(green), std::move(blue));
}

struct RunPaths {
    std::string destination = "./data";
    std::string temporary = "./tmp.lsf";
    std::string settings = "./standalone.lsf";
    std::string status = "statuslog.txt";
    std::string base = "./";
};

// Steps from the command line to the end of the measurement cycle. The locals are the
// run's objects in the order of their making, so any end destroys them in reverse.
int runSession(int argc, char** argv, RunPaths& paths, std::optional<RunLock>& lock,
               std::optional<status::StatusLog>& log, status::RGBLED& led,
               status::ServiceNotifier& notifier) {
    auto options = std::make_unique<ProgramOptions>();
    parseCommandLine(argc, argv, *options);

    paths.status = options->logfile.empty() ? paths.base + "statuslog.txt" : options->logfile;
    if (!options->source.empty()) {
        paths.settings = options->source;
    }
    if (!options->tmpfile.empty()) {
        paths.temporary = options->tmpfile;
    }
    if (!options->destination.empty()) {
        paths.destination = options->destination;
    }
    const bool disableOverWrite = options->disableOverWrite;

    // Every path is known and nothing is changed yet. Paths that would destroy a file of the
    // user's end the run; a second logger on any of these files ends here, before it empties a
    // status file or lights the shared LED.
    const std::optional<PathClash> clash =
        findPathClash(paths.settings, paths.temporary, paths.status, paths.destination);
    lock.emplace(RunFiles{paths.temporary, paths.destination, paths.status},
                 clash ? RunLock::Making::nothing : RunLock::Making::missingFiles);
    lock->throwIfInUse();
    led.setColor(255, 80, 0);
    if (clash) {
        std::cerr << clash->message << "\n";
        if (clash->statusFileWritable) {
            log.emplace(paths.status, &notifier);
        }
        throw std::invalid_argument(clash->message);
    }

    log.emplace(paths.status, &notifier);
    lock->throwIfLockFileIsALink();

    // The ring must never delete the program's own files, should they lie in the destination.
    // Every step in the destination goes through the directory the lock holds, and each store
    // first checks that the working copy's lock still holds.
    OutputStore store(
        lock->takeDestination(), paths.destination,
        {paths.settings, paths.temporary, paths.status, RunLock::lockFileOf(paths.temporary)},
        [&lock] { lock->checkWorkingCopyLock(); });

    const Library library;
    Lumvex::Hardware::setLibraryIoFlag(true);

    const std::shared_ptr<lsf::LSF> settings = loadSettings(paths.settings, paths.temporary);
    // Started: a service manager may go on while the logger waits for its instruments.
    notifier.ready();

    library.updateDeviceList();
    log->write(status::StatusLevel::Info, statusid::lookingForHardware, "Looking for hardware");

    while (!stopRequested) {
        notifier.keepAlive();
        if (library.deviceCount() > 0) {
            break;
        }
        if (stopRequested) {
            notifier.stopping();
            log->write(status::StatusLevel::Warning, statusid::noSuitableInstrument,
                       "No suitable instrument found.");
            return 0;
        }
        library.updateDeviceList();
        sleepKeepingAlive(2, notifier);
    }
    if (stopRequested) {
        notifier.stopping();
        return 0;
    }

    const std::unique_ptr<Generator> generator = findGenerator(library);
    if (generator) {
        const std::string name = generator->name();
        log->write(status::StatusLevel::Info, statusid::foundGenerator, "Found awg : " + name,
                   {name});
        if (lsf::GeneratorSection* section = settings->generatorSection()) {
            config::configureGenerator(*generator, *section);
        } else {
            log->write(status::StatusLevel::Info, statusid::noGeneratorSettings,
                       "No AWG settings found in the setfile");
        }
    }

    const std::unique_ptr<Oscilloscope> scope = findOscilloscope(library);
    if (!scope) {
        return 0;
    }
    const std::string name = scope->name();
    log->write(status::StatusLevel::Info, statusid::foundOscilloscope, "Found scope : " + name,
               {name});
    lsf::ScopeSection* section = settings->scopeSection();
    if (!section) {
        log->write(status::StatusLevel::Info, statusid::noOscilloscopeSettings,
                   "No scope settings found in the setfile");
        return 0;
    }
    std::string serial = std::to_string(scope->serialNumber());

    config::configureOscilloscope(*scope, *section);

    MeasurementCycle cycle(*scope, *section, settings, std::move(serial), store, disableOverWrite,
                           *log, led, notifier, stopRequested);
    cycle.run();
    // The cycle returns only at a stop request.
    notifier.stopping();
    // A clean end promises every stored file on disk under its name.
    store.syncDirectory();
    return 0;
}

// A start refused because another logger holds some of its files: it says which and leaves the
// shared LED to that logger, then pauses and ends as every failure does. Its Error record goes
// only into a status file of its own.
int refuse(const FilesInUseError& error, const RunPaths& paths,
           std::optional<status::StatusLog>& log, status::ServiceNotifier& notifier) {
    for (const FileInUse& file : error.files()) {
        std::cerr << describe(file) << "\n";
    }
    if (!error.includes(RunFile::statusFile)) {
        try {
            log.emplace(paths.status, &notifier);
            log->write(status::StatusLevel::Error, statusid::exception,
                       std::string("Exception") + error.what(), {error.what()});
        } catch (const std::exception&) {
            // A status file that cannot be looked at: standard error has told.
        }
    }
    sleepKeepingAlive(5, notifier);
    return 1;
}

// Both failure handlers: red light, the record, a pause so the state can be seen, exit 1. The
// explanation goes into the journal's line of the record.
int fail(status::RGBLED& led, std::optional<status::StatusLog>& log,
         status::ServiceNotifier& notifier, const std::string& text, const std::string& message,
         const std::string& explanation) {
    led.setColor(255, 0, 0);
    if (log) {
        log->write(status::StatusLevel::Error, statusid::exception, text, {message}, explanation);
    }
    sleepKeepingAlive(5, notifier);
    return 1;
}

// The paths a file-system error names and the operating system's text for its error, which
// the record's error number alone leaves to be looked up.
std::string explanationOf(const fs::filesystem_error& error) {
    std::string text;
    for (const fs::path* path : {&error.path1(), &error.path2()}) {
        if (!path->empty()) {
            text += (text.empty() ? "" : " and ") + path->string();
        }
    }
    text += (text.empty() ? "" : ": ") + error.code().message();
    if (const std::string nested = failure::explanationOf(error); !nested.empty()) {
        text += "; " + nested;
    }
    return text;
}

} // namespace

int runLogger(int argc, char** argv) {
    RunPaths paths;
    // Released last, after the handlers' record: no newcomer takes the files while this run
    // may still write them.
    std::optional<RunLock> lock;
    std::optional<status::RGBLED> led;
    buildStatusLED(led);
    std::signal(SIGINT, onStopSignal);
    status::ServiceNotifier notifier;

    // Declared here, outside the failure region, so the handlers can still write to it.
    std::optional<status::StatusLog> log;
    try {
        return runSession(argc, argv, paths, lock, log, *led, notifier);
    } catch (const FilesInUseError& error) {
        return refuse(error, paths, log, notifier);
    } catch (const fs::filesystem_error& error) {
        return fail(*led, log, notifier,
                    std::string("Exception") + error.what() + ": " +
                        std::to_string(error.code().value()),
                    error.what(), explanationOf(error));
    } catch (const std::exception& error) {
        return fail(*led, log, notifier, std::string("Exception") + error.what(), error.what(),
                    failure::explanationOf(error));
    }
}

} // namespace quellrec::app
