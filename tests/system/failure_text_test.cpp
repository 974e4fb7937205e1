// The texts of the failures that end a run: the Error record holds each failure's own text
// (the standard library's, the core library's, the status classes' fixed ones), and the
// journal's line of that record says what the text leaves out: the channel, setting, chunk,
// path or hardware call, with the values.

#include "tests/system/system_expectations.h"

#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lsftest = quellrec::lsf::test;

using namespace quellrec::systest;

namespace {

// The standard library's message for a bounds-checked access at `index` of a vector of `size`
// elements, as the channel list gives it.
std::string boundsCheckedMessage(std::size_t index, std::size_t size) {
    // The expected text comes from the standard library in use, by provoking the same failure in a
    // small vector, because the wording differs between implementations. `index` must be at least
    // `size`: the table passes 0xffffffff with 2 and 1 with 1.
    try {
        static_cast<void>(std::vector<int>(size).at(index));
    } catch (const std::out_of_range& error) {
        return error.what();
    }
    // Reached when `index` lies inside the vector. The throw stands outside the try block, so a
    // wrong row stops the building of the table instead of yielding an empty expectation.
    throw std::logic_error("the access did not fail");
}

// One way to make a run fail. The hooks apply in the order of the fields: `scenario` and
// `settings` change the descriptions before they are written, `file` changes what was written. A
// null hook leaves its input as it is. The table fills the fields by position, so a new field
// belongs at the end, with a default.
struct FailureText {
    const char* title;
    std::function<void(Json&)> scenario; // changes the quick scenario
    std::function<void(Json&)> settings; // changes the demo settings' description
    // Changes the built file, for faults that the lsf tool refuses to build; null: none.
    std::function<void(const Workspace&)> file;
    // Empty for the missing "SACU" chunk, where the journal's explanation alone tells what failed.
    std::string message;     // the Error record's value, its text after "Exception"
    // May hold "{scope}" or "{generator}", which withHandles replaces once the run is over.
    std::string explanation; // in the journal's line of that record
    // When false, no settings file is written and the `settings` hook is not called; the `file`
    // hook would still run.
    bool settingsFile = true;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureText. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const FailureText& c, std::ostream* os) {
    *os << c.title;
}

// The channel list of the "INST" list whose "NUM " chunk holds `number`.
lsftest::Chunk& channelList(lsftest::Chunk& root, std::uint32_t number) {
    // Iterates by reference and returns a reference into `root`, so that an edit by the caller
    // lands in the tree that is written back. Adding children to the "INST" list could invalidate
    // it.
    for (lsftest::Chunk& child : root.list("INST").children) {
        // The trailing blank belongs to the four-character codes "SRC " and "NUM ". The number is
        // compared last, after the child is known to be a channel list.
        if (child.isList() && child.group == "SRC " &&
            lsftest::valueOf<std::uint32_t>(child.child("NUM ").data) == number) {
            return child;
        }
    }
    // Ends the case with an error rather than letting it run on an unchanged file.
    throw std::out_of_range("no channel " + std::to_string(number));
}

// Relies on the quick scenario listing the oscilloscope second. The reference lets a case edit the
// scenario itself.
Json& scope(Json& scenario) {
    return scenario["devices"][1];
}

// `index` counts from 0 while the explanations count channels from 1: index 0 here is "channel 1"
// in the expected text.
Json& channelSettings(Json& settings, std::size_t index) {
    return settings["oscilloscope"]["channels"][index];
}

// The table's cases register under "Texts/Failure", so the plain TEST(Failure, ...) at the end
// forms a suite of its own and does not clash with this fixture.
class Failure : public testing::TestWithParam<FailureText> {};

// Starts from the quick scenario and the demo settings, applies the case's changes, runs the
// logger and then checks four things: the Error record, the journal's last line, that no
// measurement was stored, and that the run finished cleanly.
TEST_P(Failure, RecordHoldsTheTextAndTheJournalItsExplanation) {
    const FailureText& c = GetParam();
    Workspace workspace;
    Json scenario = quickScenario();
    // Calling an empty std::function throws std::bad_function_call, hence the test before each
    // hook.
    if (c.scenario) {
        c.scenario(scenario);
    }
    workspace.writeScenario(scenario);
    if (c.settingsFile) {
        Json settings = demoSettings();
        if (c.settings) {
            c.settings(settings);
        }
        workspace.writeSettings(settings);
    }
    // Has to follow writeSettings: the hook reads or replaces the built standalone.lsf, and
    // building it afterwards would undo the change.
    if (c.file) {
        c.file(workspace);
    }
    RunOptions options;
    options.journal = true;
    const RunResult result = runLogger(workspace, options);
    expectFailure(workspace, result, c.message);
    // Compares the end of the error output, so the explained line must also be the last one:
    // output after it fails the case.
    EXPECT_TRUE(result.err.ends_with(errorLine(c.message, withHandles(c.explanation, workspace))))
        << result.err;
    EXPECT_TRUE(workspace.stored().empty());
    expectFinishedClean(workspace);
}

// Changes the chunk tree of the built settings file.
std::function<void(const Workspace&)> patched(std::function<void(lsftest::Chunk&)> change) {
    // Captures `change` by copy, because the returned function is kept in the table and called
    // long after the parameter is gone. The edit works on the chunk tree directly and so gets past
    // the checks of the lsf tool.
    return [change](const Workspace& workspace) {
        lsftest::Chunk tree = lsftest::readTree(workspace.file("standalone.lsf"));
        change(tree);
        lsftest::writeTree(workspace.file("standalone.lsf"), tree);
    };
}

// A settings file of four bytes: shorter than a list header.
void fourBytes(const Workspace& workspace) {
    // The four letters are the identifier alone; a RIFF header goes on with a four-byte size and a
    // four-byte form type, twelve bytes in all.
    quellrec::testsupport::writeFile(workspace.file("standalone.lsf"), "RIFF");
}

// The titles become the test names through the last argument, so they must be unique and hold only
// letters, digits and underscores. Message texts such as "map::at", "stoi" and "stod" are
// libstdc++'s wording; another standard library may word them differently.
INSTANTIATE_TEST_SUITE_P(
    Texts, Failure,
    testing::Values(
        FailureText{
            "ChannelSectionNamingChannelZero", nullptr, nullptr, patched([](lsftest::Chunk& tree) {
                // The lsf tool refuses channel 0, so the built file is changed.
                channelList(tree, 2).child("NUM ").data = lsftest::bytesOf<std::uint32_t>(0);
            }),
            // Channel numbers count from 1: 0 wraps to the largest 32-bit index.
            boundsCheckedMessage(0xffffffff, 2),
            "the settings file has a channel section for channel 0, but the "
            "oscilloscope has 2 channels (numbered from 1)"},
        FailureText{"ChannelSectionAboveTheChannelCount",
                    [](Json& s) { scope(s)["channels"].erase(1); }, nullptr, nullptr,
                    boundsCheckedMessage(1, 1),
                    "the settings file has a channel section for channel 2, but the "
                    "oscilloscope has 1 channel (numbered from 1)"},
        FailureText{"AbsoluteTriggerLevelWithoutRange", nullptr,
                    [](Json& s) {
                        // Both edits are needed: an absolute level has to be scaled by the input
                        // range, and it is the look-up of the erased range that fails.
                        channelSettings(s, 0)["trigger"]["next"]["level_mode"] = 2;
                        channelSettings(s, 0)["sampler"]["next"].erase("range");
                    },
                    nullptr, "map::at",
                    "channel 1: the trigger level is absolute (level mode 2), but the settings "
                    "file holds no input range (field 8 of the channel's SANE record) to scale "
                    "it by"},
        FailureText{"ChannelWithoutSampleRate", nullptr,
                    [](Json& s) { channelSettings(s, 1)["sampler"]["next"].erase("sample_rate"); },
                    nullptr, "map::at",
                    "channel 2: the settings file holds no sample rate (field 12 of the "
                    "channel's SANE record)"},
        FailureText{"SweepValueBeyond32Bits", nullptr, nullptr, patched([](lsftest::Chunk& tree) {
                        // 99999999999 is above 2147483647, the largest 32-bit signed value. The
                        // lines end in CR LF here and in LF alone in the next case; the value
                        // quoted in the explanation must come without the CR.
                        tree.list("AWG ").child("INIS").data = lsftest::textBytes(
                            "[TGeneratorExtensionSweep]\r\nSweepFrequency1=99999999999\r\n");
                    }),
                    "stoi",
                    "setting \"SweepFrequency1\" in section [TGeneratorExtensionSweep] has the "
                    "value \"99999999999\", which is out of range for a 32-bit integer"},
        FailureText{"SweepRealOutOfRange", nullptr, nullptr, patched([](lsftest::Chunk& tree) {
                        // 5 is a valid frequency, so the failure is that of the duration: 1e999 is
                        // beyond the largest double, about 1.8e308.
                        tree.list("AWG ").child("INIS").data = lsftest::textBytes(
                            "[TGeneratorExtensionSweep]\nSweepFrequency1=5\nSweepDuration=1e999\n");
                    }),
                    "stod",
                    "setting \"SweepDuration\" in section [TGeneratorExtensionSweep] has the "
                    "value \"1e999\", which is out of range for a real number"},
        FailureText{"NoSettingsFile", nullptr, nullptr, nullptr, "open_file failed",
                    // No working copy is made of a missing settings file.
                    "./tmp.lsf: No such file or directory", false},
        FailureText{"SettingsFileShorterThanAListHeader", nullptr, nullptr, fourBytes,
                    "open_file failed",
                    "./tmp.lsf: not an LSF file: the file is shorter than a list header (4 "
                    "bytes)"},
        FailureText{"ChannelWithoutSamplerCurrent", nullptr, nullptr,
                    patched([](lsftest::Chunk& tree) { channelList(tree, 1).erase("SACU"); }), "",
                    "chunk \"SACU\" not found in list \"SRC \""},
        FailureText{
            "ChannelNumberOfEightBytes", nullptr, nullptr, patched([](lsftest::Chunk& tree) {
                // The value stays 1 and just its width is wrong. The channel is looked up while
                // its number still has four bytes, before the assignment replaces it.
                channelList(tree, 1).child("NUM ").data = lsftest::bytesOf<std::uint64_t>(1);
            }),
            "getChunkData failed", "chunk \"NUM \" in list \"SRC \" holds 8 bytes, not 4"},
        FailureText{"UnsupportedDataType",
                    [](Json& s) { scope(s)["channels"][1]["raw_type"] = 64; }, nullptr, nullptr,
                    "Unsupported data type",
                    "channel 2 of the oscilloscope delivers raw data type 64; a measurement file "
                    "holds only 16, 32, 256 and 512 (unsigned 8 and 16-bit, 32 and 64-bit float "
                    "samples)"},
        // Three settings the instrument refuses with the same status, told apart only here.
        FailureText{"RecordLengthOfZero", nullptr,
                    [](Json& s) { s["oscilloscope"]["sampler"]["next"]["record_length"] = 0; },
                    nullptr, "Invalid value",
                    "lumvex_hw_oscilloscope_set_record_length({scope}, 0) returned 0, status -4"},
        FailureText{"ChannelRangeOfMinusFour", nullptr,
                    [](Json& s) { channelSettings(s, 0)["sampler"]["next"]["range"] = -4.0; },
                    nullptr, "Invalid value",
                    "lumvex_hw_oscilloscope_channel_set_range({scope}, 0, -4) returned 0, status "
                    "-4"},
        FailureText{"GeneratorSignalTypeThree", nullptr,
                    [](Json& s) { s["generator"]["settings"]["signal_type"] = 3; }, nullptr,
                    "Invalid value",
                    "lumvex_hw_generator_set_signal_type({generator}, 3) returned 0, status -4"},
        FailureText{"PreSampleRatioAboveOne", nullptr,
                    [](Json& s) { s["oscilloscope"]["trigger"]["next"]["pre_sample_ratio"] = 1.5; },
                    nullptr, "Invalid value",
                    "lumvex_hw_oscilloscope_set_pre_sample_ratio({scope}, 1.5) returned 0, status "
                    "-4"},
        FailureText{"SampleRateTheInstrumentChanged",
                    [](Json& s) {
                        // With the maximum at 500000 the request for 1000000 cannot be met. The
                        // answer is 500000 off, far outside the tolerance of 100.
                        scope(s)["sample_rate"] = 500000;
                        scope(s)["max_sample_rate"] = 500000;
                    },
                    nullptr, nullptr, "ValueModified: scp.setSampleRate",
                    "lumvex_hw_oscilloscope_set_sample_rate({scope}, 1000000) returned 500000, "
                    "not within 100 of the value asked"},
        FailureText{"RecordLengthClipped",
                    [](Json& s) {
                        // The settings ask for 10000 samples; the maximum of 5000 makes the
                        // instrument answer 5000 with status 1. A usable answer still ends the run
                        // when it was clipped.
                        scope(s)["record_length"] = 1000;
                        scope(s)["max_record_length"] = 5000;
                    },
                    nullptr, nullptr, "ValueClipped",
                    "lumvex_hw_oscilloscope_set_record_length({scope}, 10000) returned 5000, "
                    "status 1 \"Value clipped\""},
        FailureText{"StartFailingWithATextOfItsOwn",
                    [](Json& s) {
                        // Two texts for one status: the record keeps the fixed "Object gone" for
                        // -11, while the journal quotes the instrument's own "Device gone".
                        s["faults"].push_back({{"function", "lumvex_hw_oscilloscope_start"},
                                               {"status", -11},
                                               {"status_text", "Device gone"}});
                    },
                    nullptr, nullptr, "Object gone",
                    "lumvex_hw_oscilloscope_start({scope}), status -11 \"Device gone\""},
        FailureText{"FewerSamplesThanTheRecordLength",
                    [](Json& s) {
                        // Ten samples short of the 10000 asked for; a short read ends the run
                        // before a file is stored.
                        s["faults"].push_back({{"function", "lumvex_hw_oscilloscope_get_data_raw"},
                                               {"returns", 9990}});
                    },
                    nullptr, nullptr, "samplesRead != recordLength",
                    "the oscilloscope read 9990 samples per channel of a record length of "
                    "10000"}),
    [](const auto& info) { return std::string(info.param.title); });

// A file-system error's record ends in the error number; the journal gives the path and the
// operating system's text for it.
TEST(Failure, FileSystemErrorIsExplainedByItsPathAndTheSystemsText) {
    // The argument gives a workspace without the "data" directory, on which the expected "./data:
    // No such file or directory" rests.
    Workspace workspace(false);
    workspace.writeScenarioAndSettings(quickScenario());
    RunOptions options;
    options.journal = true;
    const RunResult result = runLogger(workspace, options);
    expectExit(result, 1);
    // The record's own value serves as the expected message below, so this test fixes the form of
    // the text and not the wording of the value.
    const Record r = record(workspace.status());
    // 2 is ENOENT. The number stands in the text after the value, which is why the other cases'
    // expectFailure is not used here.
    EXPECT_EQ(r.text, "Exception" + r.value + ": 2");
    EXPECT_TRUE(result.err.ends_with(errorLine(r.value, "./data: No such file or directory", 2)))
        << result.err;
}

} // namespace
