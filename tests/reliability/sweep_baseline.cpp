/*
 * Runs the logger once with no fault but the interrupt that ends it, and keeps its trace as a
 * numbered list of calls for sweeps to aim at. The suite's set-up fills the static settings path
 * and call list that its tests share, and the tear-down empties the list. scenarioWith() builds
 * the scenario for this run and for those with faults, while SweepTally counts and prints the
 * outcomes per class.
 */
#include "tests/reliability/sweep_baseline.h"

#include "tests/system/system_expectations.h"

#include <algorithm>
#include <iomanip>
#include <iostream>

namespace quellrec::reliability {

void SweepBaseline::SetUpTestSuite() {
    // Kept on the heap until the tear-down because `settings` points into this workspace, while
    // the run's own workspace ends with this function.
    settingsHome = new systest::Workspace();
    settingsHome->writeSettings(systest::demoSettings());
    settings = settingsHome->file("standalone.lsf");

    systest::Workspace workspace;
    workspace.writeScenario(scenarioWith({}));
    std::filesystem::copy_file(settings, workspace.file("standalone.lsf"));
    const systest::RunResult result = systest::runLogger(workspace);
    ASSERT_EQ(crashOf(result), "");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    ASSERT_EQ(workspace.stored().size(), 1u);
    std::map<std::string, int> seen;
    for (const Json& entry : workspace.trace()) {
        const std::string function = entry.at("fn");
        // A missing key starts at 0, so a function's first call is numbered 1 and its second 2.
        calls.push_back({function, ++seen[function], entry});
    }
    ASSERT_GT(calls.size(), 100u);
    // The checks that only this scenario reaches.
    auto count = [](const std::string& function) {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const TracedCall& call) { return call.function == function; });
    };
    ASSERT_EQ(count("lumvex_hw_oscilloscope_get_measure_modes"), 1);
    ASSERT_EQ(count("lumvex_hw_devicelist_update"), 2);
}

void SweepBaseline::TearDownTestSuite() {
    delete settingsHome;
    settingsHome = nullptr;
    // The set-up only appends, so a second suite in the same process would otherwise keep the
    // earlier calls.
    calls.clear();
}

Json SweepBaseline::scenarioWith(const std::vector<Json>& faults, bool withStop) {
    Json scenario = systest::quickScenario();
    scenario["attach_after_updates"] = 1;
    for (Json& device : scenario["devices"]) {
        if (device["type"] == "oscilloscope") {
            device["io_flag"] = true;
            device["measure_modes"] = 3; // block (2) among them
        }
    }
    for (const Json& fault : faults) {
        scenario["faults"].push_back(fault);
    }
    if (withStop) {
        scenario["faults"].push_back(stopFault());
    }
    return scenario;
}

void SweepTally::add(const std::string& callClass, const std::string& label,
                     const std::string& fault) {
    auto& counts = byClass[callClass];
    // An empty fault means the run behaved: index 0 counts those, index 1 the others, and a new
    // class starts at {0, 0}.
    ++counts[fault.empty() ? 0 : 1];
    if (!fault.empty()) {
        faults.push_back(label + ": " + fault);
    }
}

void SweepTally::print(const std::string& title) const {
    std::cout << title << "\n"
              << std::left << std::setw(16) << "class" << std::right << std::setw(8) << "swept"
              << std::setw(9) << "behaved" << std::setw(9) << "did not"
              << "\n";
    std::array<int, 2> total{};
    for (const auto& [name, counts] : byClass) {
        // std::left and std::right persist while std::setw covers one field only, so each row sets
        // both again.
        std::cout << std::left << std::setw(16) << name << std::right << std::setw(8)
                  << counts[0] + counts[1] << std::setw(9) << counts[0] << std::setw(9) << counts[1]
                  << "\n";
        total[0] += counts[0];
        total[1] += counts[1];
    }
    std::cout << std::left << std::setw(16) << "all" << std::right << std::setw(8)
              << total[0] + total[1] << std::setw(9) << total[0] << std::setw(9) << total[1]
              << "\n";
    for (const auto& fault : faults) {
        std::cout << "  " << fault << "\n";
    }
    std::cout << std::flush;
}

} // namespace quellrec::reliability
