#pragma once

#include "testsupport/temp_dir.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellrec::testsupport {

// The simulated hardware library run on a scenario of the caller's own, with a trace of
// every call, in a directory of its own (tests run in parallel). The simulator's variables
// (LUMVEX_HW_SIM, LUMVEX_HW_TRACE) are set by the start calls and restored to what they were
// at destruction; the library is finalised once, at the latest at destruction.
class SimulatorSession {
public:
    // Not yet started.
    SimulatorSession();
    // Started on `scenario`.
    explicit SimulatorSession(const nlohmann::json& scenario);
    SimulatorSession(const SimulatorSession&) = delete;
    SimulatorSession& operator=(const SimulatorSession&) = delete;
    ~SimulatorSession();

    // Writes the scenario text to scenarioPath() and initialises the library on it.
    void start(std::string_view scenarioText);
    // Initialises the library on a scenario file elsewhere.
    void startOn(const std::filesystem::path& scenarioFile);
    // Initialises the library on its built-in demo instruments.
    void startDemo();
    // Writes the scenario file only.
    void writeScenario(std::string_view text) const;
    // Finalises the library (once); its trace line is the last one.
    void finish();

    const std::filesystem::path& directory() const { return directory_.path(); }
    const std::filesystem::path& scenarioPath() const { return scenarioPath_; }
    const std::filesystem::path& tracePath() const { return tracePath_; }

    // The trace lines so far, as written.
    std::vector<std::string> traceLines() const;
    // The calls traced so far, one JSON object each.
    std::vector<nlohmann::json> trace() const;
    // The traced calls of one function.
    std::vector<nlohmann::json> calls(const std::string& function) const;

private:
    // A variable's value before the session, to put back.
    struct SavedVariable {
        explicit SavedVariable(const char* name);
        ~SavedVariable();
        SavedVariable(const SavedVariable&) = delete;
        SavedVariable& operator=(const SavedVariable&) = delete;

        const char* name;
        std::optional<std::string> value;
    };

    void init(const std::optional<std::filesystem::path>& scenarioFile);

    SavedVariable savedScenario_{"LUMVEX_HW_SIM"};
    SavedVariable savedTrace_{"LUMVEX_HW_TRACE"};
    TempDir directory_{"quellrec-simulator"};
    std::filesystem::path scenarioPath_ = directory_.file("scenario.json");
    std::filesystem::path tracePath_ = directory_.file("trace.jsonl");
    bool finished_ = false;
};

} // namespace quellrec::testsupport
