#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <vector>

// Runs the simulated hardware library on a scenario of the test's own, with
// a trace of every call, in a directory of its own (tests run in parallel).
// The library is initialised on construction and finalised at the latest on
// destruction.
class SimulatorSession {
public:
    explicit SimulatorSession(const nlohmann::json& scenario);
    ~SimulatorSession();
    SimulatorSession(const SimulatorSession&) = delete;
    SimulatorSession& operator=(const SimulatorSession&) = delete;

    // The calls traced so far, one JSON object each.
    std::vector<nlohmann::json> trace() const;
    // The traced calls of one function.
    std::vector<nlohmann::json> calls(const std::string& function) const;
    // Finalises the library; its trace line is the last one.
    void finish();

private:
    std::filesystem::path directory_;
    std::filesystem::path tracePath_;
    bool finished_ = false;
};
