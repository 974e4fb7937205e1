/*
 * Runs the simulated hardware library under two environment variables that are saved at
 * construction. The start calls all go through init(), which sets the variables before it
 * initialises the library. At the end the library is finalised first; then the members go in
 * reverse order of declaration, so the directory is removed before the variables get their old
 * values back.
 */
#include "testsupport/simulator_session.h"

#include "testsupport/files.h"
#include "testsupport/trace.h"

#include <lumvex/hw.h>

#include <cstdlib>

namespace quellrec::testsupport {

SimulatorSession::SavedVariable::SavedVariable(const char* variable) : name(variable) {
    // A variable that was not set leaves `value` without a string, which differs from one set to
    // "": the destructor unsets the first and restores the second.
    if (const char* current = std::getenv(name)) {
        value = current;
    }
}

SimulatorSession::SavedVariable::~SavedVariable() {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

SimulatorSession::SimulatorSession() = default;

SimulatorSession::SimulatorSession(const nlohmann::json& scenario) {
    start(scenario.dump(2));
}

SimulatorSession::~SimulatorSession() {
    // Before the variables are restored and the directory goes, as the library may still
    // write its trace.
    finish();
}

void SimulatorSession::start(std::string_view scenarioText) {
    writeScenario(scenarioText);
    init(scenarioPath_);
}

void SimulatorSession::startOn(const std::filesystem::path& scenarioFile) {
    init(scenarioFile);
}

void SimulatorSession::startDemo() {
    init(std::nullopt);
}

void SimulatorSession::init(const std::optional<std::filesystem::path>& scenarioFile) {
    // Without a file the variable has to go, or one inherited or left by an earlier start would
    // still name a scenario.
    if (scenarioFile) {
        ::setenv("LUMVEX_HW_SIM", scenarioFile->c_str(), 1);
    } else {
        ::unsetenv("LUMVEX_HW_SIM");
    }
    ::setenv("LUMVEX_HW_TRACE", tracePath_.c_str(), 1);
    lumvex_hw_init();
    // A session finished and started again is finalised again at the end.
    finished_ = false;
}

void SimulatorSession::writeScenario(std::string_view text) const {
    writeFile(scenarioPath_, text);
}

void SimulatorSession::finish() {
    if (!finished_) {
        // The flag makes a second call do nothing, such as the destructor's after an explicit
        // finish().
        finished_ = true;
        lumvex_hw_fini();
    }
}

std::vector<std::string> SimulatorSession::traceLines() const {
    return readTraceLines(tracePath_);
}

std::vector<nlohmann::json> SimulatorSession::trace() const {
    return readTrace(tracePath_);
}

std::vector<nlohmann::json> SimulatorSession::calls(const std::string& function) const {
    return tracedCalls(tracePath_, function);
}

} // namespace quellrec::testsupport
