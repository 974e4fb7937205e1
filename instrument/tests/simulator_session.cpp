#include "instrument/tests/simulator_session.h"

#include <lumvex/hw.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

std::filesystem::path makeDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quellrec-instrument-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    return pattern;
}

} // namespace

SimulatorSession::SimulatorSession(const nlohmann::json& scenario)
    : directory_(makeDirectory()), tracePath_(directory_ / "trace.jsonl") {
    const std::filesystem::path scenarioPath = directory_ / "scenario.json";
    std::ofstream(scenarioPath) << scenario.dump(2);
    setenv("LUMVEX_HW_SIM", scenarioPath.c_str(), 1);
    setenv("LUMVEX_HW_TRACE", tracePath_.c_str(), 1);
    lumvex_hw_init();
}

SimulatorSession::~SimulatorSession() {
    finish();
    unsetenv("LUMVEX_HW_SIM");
    unsetenv("LUMVEX_HW_TRACE");
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void SimulatorSession::finish() {
    if (!finished_) {
        finished_ = true;
        lumvex_hw_fini();
    }
}

std::vector<nlohmann::json> SimulatorSession::trace() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(tracePath_);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(nlohmann::json::parse(line));
        }
    }
    return lines;
}

std::vector<nlohmann::json> SimulatorSession::calls(const std::string& function) const {
    std::vector<nlohmann::json> matching;
    for (nlohmann::json& line : trace()) {
        if (line.value("fn", "") == function) {
            matching.push_back(std::move(line));
        }
    }
    return matching;
}
