// The simulator's example scenarios (hwsim/examples) with the logger, as hwsim/README.md tells
// a user to try them: the demo settings file, the default paths, and the end each one comes to.

#include "tests/system/system_expectations.h"

#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

using namespace quellrec::systest;
namespace fs = std::filesystem;

namespace {

// How the logger ends on an example: the Error record's message and the explanation in the
// journal ("{scope}" stands for the oscilloscope's handle; empty where the call that meets the
// failure first depends on timing), and whether files were stored before it.
struct ExampleEnd {
    std::string message;
    std::string explanation;
    bool stores = false;
};

const std::map<std::string, ExampleEnd> exampleEnds = {
    // Channel 3 delivers signed 16-bit samples, which a measurement file cannot hold.
    {"four-channel-scope.json",
     {"Unsupported data type",
      "channel 3 of the oscilloscope delivers raw data type 2; a measurement file holds only 16, "
      "32, 256 and 512 (unsigned 8 and 16-bit, 32 and 64-bit float samples)"}},
    // The first sample rate is answered as 500 kS/s where the settings ask for 1 MS/s.
    {"faults.json",
     {"ValueModified: scp.setSampleRate",
      "lumvex_hw_oscilloscope_set_sample_rate({scope}, 1000000) returned 500000, not within 100 "
      "of the value asked"}},
    // Both instruments leave at 3 night hours, 18 s into the run at 600 night seconds a second:
    // whichever call on the oscilloscope comes next fails, after a night's files were stored.
    {"night.json", {"Object gone", "", true}},
};

TEST(SimulatorExamples, EachEndsWithTheLoggerAsTheReadmeSays) {
    for (const auto& entry : fs::directory_iterator(HWSIM_EXAMPLES_DIR)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto end = exampleEnds.find(name);
        ASSERT_NE(end, exampleEnds.end()) << "an example without its end in this test";
        Workspace workspace;
        workspace.writeScenarioAndSettings(
            Json::parse(quellrec::testsupport::readFile(entry.path())));
        RunOptions options;
        options.journal = true;
        const RunResult result = runLogger(workspace, options);
        expectFailure(workspace, result, end->second.message);
        if (end->second.explanation.empty()) {
            const std::string line = errorLine(end->second.message, "");
            EXPECT_NE(result.err.find(line.substr(0, line.size() - 1) + " EXPLANATION lumvex_hw_"),
                      std::string::npos)
                << result.err;
        } else {
            EXPECT_TRUE(result.err.ends_with(
                errorLine(end->second.message, withHandles(end->second.explanation, workspace))))
                << result.err;
        }
        EXPECT_EQ(workspace.stored().empty(), !end->second.stores);
        expectFinishedClean(workspace);
    }
}

} // namespace
