/*
 * Drives the lsf command line with descriptions, files, directories and arguments that it must
 * refuse, and checks the exit status, the message and the files left behind. Most tests write an
 * input through the ToolTest fixture, pass the arguments to run() and hand the Result to
 * expectOneFault with a piece of the expected message. Faulty descriptions come from a table that
 * feeds one parameterised test; damaged LSF files are serialized with RiffListBuilder or derived
 * from a good build. Messages are compared as text, so a change of wording in the tool has to be
 * made here too.
 */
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

// One faulty JSON description for the build command. The name becomes part of the test's name, so
// it must be unique and hold only characters that GoogleTest allows there.
struct DescriptionCase {
    const char* name;
    // Where a case needs valid parts as well, they come before the fault: channel 1 repeats the
    // oscilloscope's rate of 1e6 and passes, then channel 2 gives 2e6 under the spelling "Sample
    // Rate", which the message reports as sample_rate.
    const char* description;
    // Paths in a fragment name the place in the JSON with list indexes from 0, so channels[1] is
    // the second channel listed, whatever its number.
    const char* fragment;
};

// The range limits follow from how values are stored. With 24 fraction bits 1e12 becomes 1e12 *
// 2^24, about 1.7e19, which is over the signed 64-bit limit of about 9.2e18. A trigger delay has
// steps of 2^-40, about 9.1e-13, so 1e-14 would round to 0 and is refused instead. Type code 8194
// is 0x2002, 16-bit samples, so 40000 is over the limit of 32767. The text of the NotJson case is
// 14 characters long, so the parser finds its end at column 15.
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

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DescriptionCase. Without it a failing case would be printed as the raw bytes of three pointers.
void PrintTo(const DescriptionCase& c, std::ostream* out) {
    *out << c.name;
}

// WithParamInterface adds the table row to a fixture that is a GoogleTest test already;
// TestWithParam would bring in a second Test base.
class DescriptionFault : public ToolTest, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(DescriptionFault, GivesOneMessageAndNoFile) {
    const std::string input = writeFile("d.json", GetParam().description);
    const Result result = run({"build", input, "-o", path("out.lsf")});
    expectOneFault(result, GetParam().fragment);
    // After the program's name the message gives the input file; the place in the JSON and the
    // reason follow, which the fragment covers.
    EXPECT_TRUE(result.err.starts_with("lsf: " + input + ": ")) << result.err;
    // Nothing was written to this path before, so a file here would mean that the build wrote its
    // output in spite of the fault.
    EXPECT_FALSE(std::filesystem::exists(path("out.lsf")));
}

// The last argument names each instance after its row, such as
// Build/DescriptionFault.GivesOneMessageAndNoFile/FieldTwice, so that one row can be picked with a
// test filter. Without it the rows would be numbered, and the numbers would shift when a row is
// inserted.
INSTANTIATE_TEST_SUITE_P(Build, DescriptionFault, ::testing::ValuesIn(descriptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The flag value 2 makes the build fail while the output file exists already. Its bytes must stay,
// and a build that writes to a neighbouring file first must also remove that file when it fails.
TEST_F(ToolTest, FailedBuildLeavesTheEarlierFileAsItWas) {
    const std::string out = writeFile("out.lsf", "earlier contents");
    const std::string input =
        writeFile("d.json", R"({"generator": {"settings": {"output_enable": 2}}})");
    expectOneFault(run({"build", input, "-o", out}), "output_enable");
    EXPECT_EQ(fileBytes(out), "earlier contents");
    EXPECT_TRUE(leftoversBeside(out).empty());
}

// The description is well formed, and the fault shows only when the built file is loaded as a
// check: 9999999999 is over the 32-bit maximum of 2147483647.
TEST_F(ToolTest, BuildRefusesWhatTheLoggerWouldNotLoad) {
    // Sweep settings are read as a 32-bit integer when the file is loaded.
    const std::string input = writeFile(
        "d.json",
        R"({"generator": {"text_settings": {"TGeneratorExtensionSweep": {"SweepFrequency1": 9999999999}}}})");
    // The expected text holds the exception's own word, stoi, which says little by itself; the
    // setting, section and value after it are what leads a user to the faulty line.
    expectOneFault(run({"build", input, "-o", path("out.lsf")}),
                   "the built file would not load in the logger: stoi (setting \"SweepFrequency1\" "
                   "in section [TGeneratorExtensionSweep] has the value \"9999999999\", which is "
                   "out of range for a 32-bit integer)");
    EXPECT_FALSE(std::filesystem::exists(path("out.lsf")));
}

// Copies by iterator range, so that zero bytes inside the chunks survive. Building the string from
// a character pointer would stop at the first of them.
std::string serialize(const RiffListBuilder& root) {
    const std::vector<std::uint8_t> bytes = root.bytes();
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(ToolTest, DamagedOrUnloadableFilesGiveOneMessage) {
    // A good build to cut from: the truncated case drops its last 9 bytes, so the sizes in the
    // chunk headers reach past the end of the file.
    const std::string good =
        fileBytes(build(Json::parse(R"({"oscilloscope": {"channels": [{"number": 1}]}})")));
    // The chunks are well formed, but the INST list is empty. The tree can be read, and the fault
    // comes from loading it.
    RiffListBuilder withoutRecords(riffId("LSF "));
    withoutRecords.addList(riffId("INST"));
    RiffListBuilder shortNumber(riffId("LSF "));
    // The returned reference is to the list inside shortNumber, so what is added to inst below
    // shows when shortNumber is serialized.
    RiffListBuilder& inst = shortNumber.addList(riffId("INST"));
    // All four records are present, filled with zeros, so that loading gets past the fault of the
    // file above and reaches the channel number.
    for (std::uint32_t id : {riffId("SACU"), riffId("SANE"), riffId("TRCU"), riffId("TRNE")}) {
        inst.addData(id, std::vector<std::uint8_t>(32));
    }
    // The value 1 is a valid channel number and only its size is wrong: 8 bytes, where a built
    // file holds 4.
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
        // The text and the JSON form must refuse the file with the same message.
        expectOneFault(run({"dump", file}), c.fragment);
        expectOneFault(run({"dump", "--json", file}), c.fragment);
    }
}

// Whatever a damaged file holds, the dump ends with status 0 or with one
// message, and never crashes.
TEST_F(ToolTest, DumpSurvivesEveryTruncationAndChangedByte) {
    // Both sections are filled, so that damage can fall on records, a channel, text and a trigger
    // output. The \n inside the raw string is a JSON escape that the parser turns into a line
    // break; text_settings is given here as one string, not as an object of sections.
    const std::string good = fileBytes(build(Json::parse(R"({
        "oscilloscope": {"sampler": {"next": {"sample_rate": 1e6}}, "channels": [{"number": 1}]},
        "generator": {"text_settings": "[A]\nk=1\n", "trigger_outputs": [{"id": 5}]}})")));
    // Some damage leaves a readable file, so success is allowed as long as the output is valid
    // JSON. Otherwise the status must be 1 and standard error must hold exactly one line break,
    // which stands for one message.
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
    // An empty name gives the test's directory itself: the path exists, so the message differs
    // from that for a missing file.
    expectOneFault(run({"dump", path("")}), "not a regular file");
    expectOneFault(run({"build", path("missing.json"), "-o", path("out.lsf")}),
                   path("missing.json") + ": no such file");
}

// Every command but the build's description reading works on a private copy
// in the temporary directory; when that cannot be used, the message says
// which directory it is and how to choose another.
TEST_F(ToolTest, AnUnusableTemporaryDirectoryIsExplained) {
    // The inputs are made before TMPDIR is changed, because building a file needs a usable
    // temporary directory too.
    const std::string file =
        build(Json::parse(R"({"oscilloscope": {"channels": [{"number": 1}]}})"));
    const std::string description = writeFile("d.json", "{}");
    const std::string plain = writeFile("plain", "not a directory");
    // The value is copied into a string, since a later setenv may invalidate the pointer from
    // getenv. The empty optional keeps "not set" apart from "set to an empty text".
    const std::optional<std::string> earlier =
        std::getenv("TMPDIR") != nullptr ? std::optional<std::string>(std::getenv("TMPDIR"))
                                         : std::nullopt;
    const std::pair<std::string, const char*> directories[] = {
        {path("missing"), "does not exist"},
        {plain, "is not a directory"},
    };
    for (const auto& [directory, fault] : directories) {
        ASSERT_EQ(::setenv("TMPDIR", directory.c_str(), 1), 0);
        // The full line is compared as well, because a fragment alone would not show that the
        // directory, the reason and the advice are right.
        const std::string message =
            fmt::format("lsf: the temporary directory {} (TMPDIR) {}; set TMPDIR to a directory "
                        "where lsf may write files, or unset it to use /tmp\n",
                        directory, fault);
        // The description is an empty object, which is valid, so the build gets past reading it
        // and fails at the temporary directory like the other commands.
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
    // The environment belongs to the whole process, so it is put back for the tests that run
    // later. A variable that was not set is removed, as setting it to an empty text would be a
    // different state.
    if (earlier) {
        ::setenv("TMPDIR", earlier->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_FALSE(std::filesystem::exists(path("plot.svg")));
    EXPECT_FALSE(std::filesystem::exists(path("out.lsf")));
}

// The input file exists and is a valid description, which leaves the arguments as the only fault.
// The two spellings -o and --output= count as one option, so one of each is "given twice". Options
// belong to their command: dump refuses the -o that build requires.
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
    // A request for help wins over an incomplete command: "build d.json -h" lacks its output file,
    // yet it ends with status 0. The text goes to standard output and standard error stays empty,
    // unlike for a fault.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"build", input, "-h"}, {"help"}}) {
        const Result help = run(args);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_TRUE(help.out.starts_with("usage: lsf build DESCRIPTION.json -o FILE\n"));
    }
}

// The help text is made from the table of commands; this is what users read.
TEST_F(ToolTest, HelpTextListsEveryCommand) {
    // Compared character by character, line breaks and indents included, so a new command, option
    // or word of help has to be entered here as well.
    EXPECT_EQ(run({"--help"}).out, R"(usage: lsf build DESCRIPTION.json -o FILE
       lsf dump FILE [--json]
       lsf export FILE [--channel N]
       lsf export -o DIRECTORY FILE|DIRECTORY... [--channel N]
       lsf export --hdf5 OUT.h5 FILE|DIRECTORY...
       lsf plot FILE -o PLOT.svg [--channel N]
       lsf summary FILE|DIRECTORY... [--csv | --json]
       lsf trend FILE|DIRECTORY... -o TREND.svg [--channel N]
                 [--stat min|max|mean|rms|pp]
       lsf metrics DIRECTORY [--status FILE] [--ring NAME] -o FILE.prom
       lsf --help

  build   makes the settings file FILE from the JSON description
          (-o FILE, --output FILE or --output=FILE names the file)
  dump    shows the chunk tree, the settings records with their fields,
          the text settings and each channel's measurement of FILE;
          --json prints the same as one JSON document
  export  writes the measured samples of FILE as CSV to standard output:
          the time in seconds from the trigger point, then one column of
          values in volts per channel (--channel N: only channel N);
          with -o DIRECTORY each file's CSV goes to DIRECTORY/NAME.csv
          instead, for any number of files and directories of them;
          with --hdf5 OUT.h5 all of them go to one HDF5 file, a group per
          measurement (see README.md); files that cannot be exported are
          named on standard error and skipped, and the status is then 1
  plot    draws the waveforms of FILE into the SVG picture PLOT.svg
          (--channel N: only channel N)
  summary one line per measurement file (a directory: its *.lsf files),
          oldest first: the time, the serial number and per channel the
          samples' count, minimum, maximum, mean and RMS in volts; then
          the count, the time span and the largest gap; --csv and --json
          give the same as data. Files that are no measurement are named
          on standard error and make the exit status 1
  trend   draws the statistic (--stat, default mean; pp: max - min) of
          every measurement over the time of day into TREND.svg, one line
          per channel (--channel N: only channel N), with the gaps longer
          than 3 times the usual interval shown and listed
  metrics writes what a monitoring system follows of the logger's ring
          DIRECTORY to FILE.prom in the Prometheus text format, for
          node_exporter's textfile collector: the measurement files and
          their size, the newest and oldest measurement time from their
          names and the space available; with --status the level and
          text of the status FILE. --ring NAME labels them (default:
          the directory's absolute path). No file of the ring is read
)");
}

// Each command's inputs, options and their combinations, with the message
// for each slip.
TEST_F(ToolTest, EachCommandTakesItsOwnOptionsAndInputs) {
    // This test creates none of the named files, so the messages also show that arguments are
    // checked before files are opened. The order among the argument checks matters too: "--stat=a
    // --stat b" is reported as given twice, although neither a nor b is a statistic. An empty
    // value, as in "--hdf5=" or -o "", counts as a missing one. Messages about a missing value
    // name the option as it was typed, so --output is not reported as -o.
    const struct {
        std::vector<std::string> args;
        // The message without the "lsf: " in front and the line break at the end; the loop adds
        // both and compares the whole, so a second message would fail the test.
        const char* message;
    } cases[] = {
        {{"export", "-o", "csv", "--hdf5", "a.h5", "x.lsf"},
         "export takes either -o DIRECTORY or --hdf5 OUT.h5 (see lsf --help)"},
        {{"export", "--hdf5", "a.h5", "--channel", "1", "x.lsf"},
         "--channel does not go with --hdf5: the HDF5 file holds every channel (see lsf --help)"},
        {{"export", "--hdf5=", "x.lsf"}, "--hdf5 needs a file name"},
        {{"export", "-o", "", "x.lsf"}, "-o needs a directory name"},
        {{"export", "-o", "csv"},
         "export needs the files or directories to export (see lsf --help)"},
        {{"export", "a.lsf", "b.lsf"}, "export takes one file (see lsf --help)"},
        {{"export", "--channel", "0", "x.lsf"}, "--channel needs a channel number, not '0'"},
        {{"export", "--channel=2", "--channel", "3", "x.lsf"}, "the channel is given twice"},
        {{"plot", "x.lsf", "-o", ""}, "plot needs the output file: -o PLOT.svg (see lsf --help)"},
        {{"plot", "x.lsf", "-o", "p.svg", "--stat", "rms"},
         "unknown option '--stat' for plot (see lsf --help)"},
        {{"summary"}, "summary takes one or more files or directories (see lsf --help)"},
        {{"summary", "x.lsf", "--csv", "--json"}, "--csv and --json exclude each other"},
        {{"summary", "x.lsf", "-o", "s.txt"}, "unknown option '-o' for summary (see lsf --help)"},
        {{"trend", "x.lsf"}, "trend needs the output file: -o TREND.svg (see lsf --help)"},
        {{"trend", "x.lsf", "-o", "t.svg", "--stat"},
         "--stat needs one of min, max, mean, rms, pp"},
        {{"trend", "x.lsf", "-o", "t.svg", "--stat=a", "--stat", "b"},
         "the statistic is given twice"},
        {{"trend", "x.lsf", "-o", "t.svg", "--stat=q"},
         "--stat takes min, max, mean, rms or pp, not 'q'"},
        {{"dump", "--output", "x.lsf"}, "unknown option '--output' for dump (see lsf --help)"},
        {{"plot", "x.lsf", "--output"}, "--output needs a file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Result result = run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, std::string("lsf: ") + c.message + "\n");
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
