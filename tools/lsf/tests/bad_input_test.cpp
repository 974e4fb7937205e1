#include "tool_fixture.h"

#include "lsf/riff.h"
#include "lsf/riff_builder.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <optional>

namespace {

using namespace quellrec::lsf;
using namespace quellrec::tools::lsf;

struct DescriptionCase {
    const char* name;
    const char* description;
    const char* fragment;
};

const DescriptionCase descriptionCases[] = {
    {"UnknownFieldName", R"({"oscilloscope": {"sampler": {"next": {"sample_rat": 1}}}})",
     "oscilloscope.sampler.next.sample_rat: unknown field name for oscilloscope sampler records"},
    {"FixedOutOfRange", R"({"oscilloscope": {"sampler": {"next": {"sample_rate": 1e12}}}})",
     "sample_rate: 1000000000000 is out of range for a value with 24 fraction bits"},
    {"FixedOutOfRange52Bits", R"({"generator": {"settings": {"symmetry": 2048}}})",
     "generator.settings.symmetry: 2048 is out of range"},
    {"BelowResolution", R"({"oscilloscope": {"trigger": {"next": {"trigger_delay": 1e-14}}}})",
     "below the resolution"},
    {"IntegerOutOfRange", R"({"oscilloscope": {"sampler": {"next": {"resolution": 256}}}})",
     "resolution: 256 is out of range (0 to 255)"},
    {"FractionForInteger", R"({"oscilloscope": {"sampler": {"next": {"record_length": 1.5}}}})",
     "record_length: 1.5 is not a whole number"},
    {"FlagNotBoolean", R"({"generator": {"settings": {"output_enable": 1}}})",
     "output_enable: 1 is not true or false"},
    {"FieldTwice", R"({"generator": {"settings": {"frequency": 1, "10": 2}}})",
     "generator.settings.10: field 10 is given twice"},
    {"FieldNumberTooLarge", R"({"generator": {"settings": {"64": 1}}})",
     "field numbers go from 2 to 63"},
    {"RawNotInteger", R"({"generator": {"settings": {"mode": {"raw": "x"}}}})",
     "generator.settings.mode: \"x\" is not an integer"},
    {"UnknownKey", R"({"oscilloscop": {}})", "oscilloscop: unknown key"},
    {"RecordNotInPair", R"({"oscilloscope": {"sampler": {"sample_rate": 1}}})",
     "oscilloscope.sampler.sample_rate: unknown key (expected current, next)"},
    {"ChannelNumberZero", R"({"oscilloscope": {"channels": [{"number": 0}]}})",
     "oscilloscope.channels[0].number: must be an integer from 1 to 65536"},
    {"ChannelTwice", R"({"oscilloscope": {"channels": [{"number": 1}, {"number": 1}]}})",
     "oscilloscope.channels[1].number: channel 1 is given twice"},
    {"ChannelSampleRateOtherThanTheOscilloscopes",
     R"({"oscilloscope": {"sampler": {"next": {"sample_rate": 1e6}}, "channels": [
        {"number": 1, "sampler": {"next": {"sample_rate": 1e6}}},
        {"number": 2, "sampler": {"next": {"Sample Rate": 2e6}}}]}})",
     "oscilloscope.channels[1].sampler.next.sample_rate: 2000000 Hz differs from the "
     "oscilloscope's 1000000 Hz (oscilloscope.sampler.next.sample_rate)"},
    {"TriggerInputWithoutId", R"({"generator": {"trigger_inputs": [{}]}})",
     "generator.trigger_inputs[0].id: is missing"},
    {"SampleOutOfRange",
     R"({"generator": {"waveform": {"type_code": 8194, "samples": [1, 40000]}}})",
     "generator.waveform.samples: sample 1: 40000 is not a 16-bit signed integer"},
    {"UnknownTypeCode", R"({"generator": {"waveform": {"type_code": "0x2007"}}})",
     "0x2007 names no waveform sample type"},
    {"TextValueEndsSection",
     R"({"generator": {"text_settings": {"TGeneratorExtensionSweep": {"SweepMode": "[x]"}}}})",
     "a value must not hold line breaks or square brackets"},
    {"NotJson", R"({"generator": )", "not valid JSON: parse error at line 1, column 15"},
    {"NotAnObject", R"([1, 2])", "must be an object"},
};

void PrintTo(const DescriptionCase& c, std::ostream* out) {
    *out << c.name;
}

class DescriptionFault : public ToolTest, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(DescriptionFault, GivesOneMessageAndNoFile) {
    const std::string input = writeFile("d.json", GetParam().description);
    const Result result = run({"build", input, "-o", path("out.lsf")});
    expectOneFault(result, GetParam().fragment);
    EXPECT_TRUE(result.err.starts_with("lsf: " + input + ": ")) << result.err;
    EXPECT_FALSE(std::filesystem::exists(path("out.lsf")));
}

INSTANTIATE_TEST_SUITE_P(Build, DescriptionFault, ::testing::ValuesIn(descriptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, FailedBuildLeavesTheEarlierFileAsItWas) {
    const std::string out = writeFile("out.lsf", "earlier contents");
    const std::string input =
        writeFile("d.json", R"({"generator": {"settings": {"output_enable": 2}}})");
    expectOneFault(run({"build", input, "-o", out}), "output_enable");
    EXPECT_EQ(fileBytes(out), "earlier contents");
    EXPECT_FALSE(std::filesystem::exists(out + ".partial"));
}

TEST_F(ToolTest, BuildRefusesWhatTheLoggerWouldNotLoad) {
    // Sweep settings are read as a 32-bit integer when the file is loaded.
    const std::string input = writeFile(
        "d.json",
        R"({"generator": {"text_settings": {"TGeneratorExtensionSweep": {"SweepFrequency1": 9999999999}}}})");
    expectOneFault(run({"build", input, "-o", path("out.lsf")}),
                   "the built file would not load in the logger: setting \"SweepFrequency1\" in "
                   "section [TGeneratorExtensionSweep] has the value \"9999999999\", which is out "
                   "of range for a 32-bit integer");
    EXPECT_FALSE(std::filesystem::exists(path("out.lsf")));
}

std::string serialize(const RiffListBuilder& root) {
    const std::vector<std::uint8_t> bytes = root.bytes();
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(ToolTest, DamagedOrUnloadableFilesGiveOneMessage) {
    const std::string good =
        fileBytes(build(Json::parse(R"({"oscilloscope": {"channels": [{"number": 1}]}})")));
    RiffListBuilder withoutRecords(riffId("LSF "));
    withoutRecords.addList(riffId("INST"));
    RiffListBuilder shortNumber(riffId("LSF "));
    RiffListBuilder& inst = shortNumber.addList(riffId("INST"));
    for (std::uint32_t id : {riffId("SACU"), riffId("SANE"), riffId("TRCU"), riffId("TRNE")}) {
        inst.addData(id, std::vector<std::uint8_t>(32));
    }
    inst.addList(riffId("SRC ")).addValue(riffId("NUM "), std::uint64_t{1});

    const struct {
        const char* name;
        std::string bytes;
        const char* fragment;
    } cases[] = {
        {"empty", "", "not a readable LSF file"},
        {"text", "hello, this is not a file of chunks", "not a readable LSF file"},
        {"truncated", good.substr(0, good.size() - 9), "not a readable LSF file"},
        {"no sampler records", serialize(withoutRecords), "the logger would not load this file"},
        {"channel number of 8 bytes", serialize(shortNumber),
         "the logger would not load this file: getChunkData failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = writeFile("damaged.lsf", c.bytes);
        expectOneFault(run({"dump", file}), c.fragment);
        expectOneFault(run({"dump", "--json", file}), c.fragment);
    }
}

// Whatever a damaged file holds, the dump ends with status 0 or with one
// message, and never crashes.
TEST_F(ToolTest, DumpSurvivesEveryTruncationAndChangedByte) {
    const std::string good = fileBytes(build(Json::parse(R"({
        "oscilloscope": {"sampler": {"next": {"sample_rate": 1e6}}, "channels": [{"number": 1}]},
        "generator": {"text_settings": "[A]\nk=1\n", "trigger_outputs": [{"id": 5}]}})")));
    const auto check = [&](const std::string& bytes) {
        const Result result = run({"dump", "--json", writeFile("damaged.lsf", bytes)});
        if (result.status == 0) {
            EXPECT_TRUE(Json::accept(result.out));
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    };
    forEachDamage(good, 3, check);
}

TEST_F(ToolTest, MissingFilesGiveOneMessage) {
    expectOneFault(run({"dump", path("missing.lsf")}), path("missing.lsf") + ": no such file");
    expectOneFault(run({"dump", path("")}), "not a regular file");
    expectOneFault(run({"build", path("missing.json"), "-o", path("out.lsf")}),
                   path("missing.json") + ": no such file");
}

// Every command but the build's description reading works on a private copy
// in the temporary directory; when that cannot be used, the message says
// which directory it is and how to choose another.
TEST_F(ToolTest, AnUnusableTemporaryDirectoryIsExplained) {
    const std::string file =
        build(Json::parse(R"({"oscilloscope": {"channels": [{"number": 1}]}})"));
    const std::string description = writeFile("d.json", "{}");
    const std::string plain = writeFile("plain", "not a directory");
    const std::optional<std::string> earlier =
        std::getenv("TMPDIR") != nullptr ? std::optional<std::string>(std::getenv("TMPDIR"))
                                         : std::nullopt;
    const std::pair<std::string, const char*> directories[] = {
        {path("missing"), "does not exist"},
        {plain, "is not a directory"},
    };
    for (const auto& [directory, fault] : directories) {
        ASSERT_EQ(::setenv("TMPDIR", directory.c_str(), 1), 0);
        const std::string message =
            fmt::format("lsf: the temporary directory {} (TMPDIR) {}; set TMPDIR to a directory "
                        "where lsf may write files, or unset it to use /tmp\n",
                        directory, fault);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"dump", file},
              {"export", file},
              {"plot", file, "-o", path("plot.svg")},
              {"build", description, "-o", path("out.lsf")}}) {
            SCOPED_TRACE(args[0] + " with TMPDIR " + directory);
            const Result result = run(args);
            expectOneFault(result, "the temporary directory");
            EXPECT_EQ(result.err, message);
        }
    }
    if (earlier) {
        ::setenv("TMPDIR", earlier->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_FALSE(std::filesystem::exists(path("plot.svg")));
    EXPECT_FALSE(std::filesystem::exists(path("out.lsf")));
}

TEST_F(ToolTest, BadCommandLinesGiveOneMessage) {
    const std::string input = writeFile("d.json", "{}");
    const struct {
        std::vector<std::string> args;
        const char* fragment;
    } cases[] = {
        {{}, "no command given"},
        {{"convert", input}, "unknown command 'convert'"},
        {{"build", input}, "build needs the output file: -o FILE"},
        {{"build", input, "-o"}, "-o needs a file name"},
        {{"build", "-o", path("out.lsf")}, "build takes one description file"},
        {{"build", input, input, "-o", path("out.lsf")}, "build takes one description file"},
        {{"build", input, "-o", path("a.lsf"), "--output=" + path("b.lsf")},
         "the output file is given twice"},
        {{"build", input, "--json", "-o", path("out.lsf")}, "unknown option '--json' for build"},
        {{"dump"}, "dump takes one file"},
        {{"dump", input, input}, "dump takes one file"},
        {{"dump", "-o", input}, "unknown option '-o' for dump"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fragment);
        expectOneFault(run(c.args), c.fragment);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"build", input, "-h"}, {"help"}}) {
        const Result help = run(args);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_TRUE(help.out.starts_with("usage: lsf build DESCRIPTION.json -o FILE\n"));
    }
}

} // namespace
