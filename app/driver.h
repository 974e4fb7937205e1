#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace quellrec::lsf {
class LSF;
}

namespace quellrec::app {

// Set by the interrupt handler; the driver and the measurement cycle test it between steps.
extern std::atomic<bool> stopRequested;

// For SIGINT and SIGQUIT: restores the default action of both, so a second interrupt ends
// the process at once, then sets stopRequested. Other signals are ignored.
void onStopSignal(int signal);

// Replaces the working file by a fresh copy of the settings file and opens it. The settings
// file itself is only read.
std::shared_ptr<lsf::LSF> loadSettings(const std::string& settingsPath,
                                       const std::string& temporaryPath);

// The whole run; returns the exit status: 0 after a normal end, 1 after a failure.
int runLogger(int argc, char** argv);

} // namespace quellrec::app
