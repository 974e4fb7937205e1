/*
 * Feeds the export, plot and build commands with damaged files, impossible scales, wrong options
 * and outputs that name an input, and checks how they refuse. The fixture writes a good
 * measurement first; a test then damages it through the LSF classes or byte by byte and runs the
 * commands on it. A refusal has to be one message, held against a fragment by expectOneFault(),
 * and must leave neither an output nor a changed input.
 */
#include "measurement_fixture.h"

#include "lsf/lsf.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <tuple>

namespace {

using namespace quellrec::lsf;
using namespace quellrec::tools::lsf;
} // namespace

// Both commands refuse the same faults with one message and write nothing.
TEST_F(MeasurementTest, ExportAndPlotRefuseBadInput) {
    StoredChannel one;
    one.samples = {1, 2, 3, 4};
    StoredChannel unmeasured;
    unmeasured.number = 2;
    // Channel 2 is described but not measured, which keeps two faults apart: asking for it finds
    // no measurement, while asking for channel 5 finds no channel.
    unmeasured.store = false;
    const std::string file = measured({one, unmeasured});

    // Scales without raw min < raw zero < raw max, or with a bound that is
    // no number, as (raw min, zero, max, lowest, highest).
    const auto scaled = [&](std::int64_t rawMin, std::int64_t rawZero, std::int64_t rawMax,
                            double lowest, double highest) {
        StoredChannel c = one;
        c.rawMin = rawMin;
        c.rawZero = rawZero;
        c.rawMax = rawMax;
        c.valueMin = lowest;
        c.valueMax = highest;
        // The five numbers go into the name, as in "scale-0-128-255--1-inf.lsf", so the files do
        // not overwrite each other while the table of cases is built.
        return measured(
            {c}, fmt::format("scale-{}-{}-{}-{}-{}.lsf", rawMin, rawZero, rawMax, lowest, highest));
    };
    const double inf = std::numeric_limits<double>::infinity();
    const char* const order = "does not give values: it needs raw min < raw zero < raw max";
    const char* const finite = "does not give values: the bounds must be finite";

    const std::string settings = build(Json::parse(R"({"oscilloscope": {"channels": [
        {"number": 1}]}, "generator": {"settings": {"frequency": 1000}}})"),
                                       "settings.lsf");
    std::ifstream in(file, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // Three bytes fewer than the chunk sizes in the file announce.
    bytes.resize(bytes.size() - 3);
    const std::string damaged = writeFile("damaged.lsf", bytes);

    // The options are added to the arguments of both commands; the fragment must appear in the
    // message of each, so it cannot name the command.
    struct Case {
        std::string file;
        std::vector<std::string> options;
        std::string fragment;
    };
    // Raw zero must lie strictly between the bounds because each side has steps of its own: with
    // raw min 0 and zero 0 there is no step below zero to share the negative volts among. The
    // table tries zero on either bound, zero above the maximum, and bounds that are swapped.
    const std::vector<Case> cases{
        {damaged, {}, damaged + ": not a readable LSF file"},
        {path("missing.lsf"), {}, path("missing.lsf") + ": no such file"},
        {file, {"--channel", "5"}, file + ": there is no channel 5 (channels: 1, 2)"},
        {file, {"--channel", "2"}, file + ": channel 2 holds no measurement"},
        {file, {"--channel", "x"}, "--channel needs a channel number, not 'x'"},
        {file, {"--channel", "0"}, "--channel needs a channel number, not '0'"},
        {file, {"--channel"}, "--channel needs a channel number"},
        {file, {"--channel", "1", "--channel=1"}, "the channel is given twice"},
        {file, {"--json"}, "unknown option '--json'"},
        {settings, {}, settings + ": holds no measurement"},
        {scaled(7, 128, 7, -1, 1),
         {},
         std::string("channel 1: the scale (raw min 7, zero 128, max 7 for -1 to 1 V) ") + order},
        {scaled(0, 0, 255, -1, 1), {}, order},
        {scaled(0, 255, 255, -1, 1), {}, order},
        {scaled(0, 300, 255, -1, 1), {}, order},
        {scaled(255, 128, 0, -1, 1), {}, order},
        {scaled(0, 128, 255, -1, inf), {}, finite},
        {scaled(0, 128, 255, -inf, 1), {}, finite},
        {scaled(0, 128, 255, std::nan(""), 1), {}, finite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        std::vector<std::string> exportArgs{"export", c.file};
        exportArgs.insert(exportArgs.end(), c.options.begin(), c.options.end());
        expectOneFault(run(exportArgs), c.fragment);
        std::vector<std::string> plotArgs{"plot", c.file, "-o", path("plot.svg")};
        // The options come last on purpose: a bare "--channel" then has nothing after it, whereas
        // before "-o" it would find that where its number belongs.
        plotArgs.insert(plotArgs.end(), c.options.begin(), c.options.end());
        expectOneFault(run(plotArgs), c.fragment);
        // Checked after each case, so a plot left behind is blamed on the case that wrote it.
        EXPECT_FALSE(std::filesystem::exists(path("plot.svg")));
    }
    expectOneFault(run({"plot", file}), "plot needs the output file: -o PLOT.svg");
    // Only export knows this option, and here the message does name the command.
    expectOneFault(run({"plot", file, "--hdf5", path("x.h5")}), "unknown option '--hdf5' for plot");
}

// Chunks a measurement needs that are absent or do not agree.
TEST_F(MeasurementTest, DamagedMeasurementsAreRefused) {
    // The damage adds up in one file, as nothing is repaired between the steps. Each fault must
    // therefore be found before the earlier ones: the sample rate before the missing "BNDS", and
    // that before the sample count.
    StoredChannel one;
    one.samples = {1, 2, 3, 4};
    const std::string file = measured({one});
    {
        // The block closes the file again before the command reads it, here and below.
        LSF lsf(file, 1);
        // at(0) is the position in the file, not the channel number.
        lsf.scopeSection()->channels().at(0).setSampleCount(5);
        lsf.flush();
    }
    // The samples are one byte each, so the four bytes stored are four samples against the five
    // now counted.
    expectOneFault(run({"export", file}), "channel 1: \"DASI\" counts 5 samples, \"DATA\" holds 4");
    {
        LSF lsf(file, 1);
        ChannelSection& channel = lsf.scopeSection()->channels().at(0);
        removeChunk(*findChild(*channel.list(), riffId("BNDS")));
        lsf.flush();
    }
    expectOneFault(run({"plot", file, "-o", path("plot.svg")}),
                   "channel 1: the measurement has no \"BNDS\"");
    {
        LSF lsf(file, 1);
        // The time of a sample is its distance from the trigger divided by the rate, which zero
        // does not allow.
        lsf.scopeSection()->channels().at(0).setSampleRate(0);
        lsf.flush();
    }
    expectOneFault(run({"export", file}), "channel 1: the sample rate 0 is not a positive number");
    {
        LSF lsf(file, 1);
        // Positive, so it passes the check above, but one sample interval would be 1e310 s, and a
        // double ends near 1.8e308.
        lsf.scopeSection()->channels().at(0).setSampleRate(1e-310);
        lsf.flush();
    }
    expectOneFault(run({"plot", file, "-o", path("plot.svg")}),
                   "channel 1: at 1e-310 Hz, the samples lie beyond any time");
}

TEST_F(MeasurementTest, ExportAndPlotSurviveEveryTruncationAndChangedByte) {
    StoredChannel one;
    one.samples = {1, 2, 3, 4};
    std::ifstream in(measured({one}), std::ios::binary);
    const std::string good(std::istreambuf_iterator<char>(in), {});
    // Damage need not be noticed: a changed sample byte is simply another sample. So success is
    // accepted, and only a failure is examined, which must have status 1 and a single line of
    // error text.
    const auto check = [&](const std::string& bytes) {
        const std::string file = writeFile("damaged.lsf", bytes);
        // Both commands have run by the time the loop looks at the first result.
        for (const Result& result :
             {run({"export", file}), run({"plot", file, "-o", path("plot.svg")})}) {
            if (result.status != 0) {
                EXPECT_EQ(result.status, 1);
                EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            }
        }
    };
    forEachDamage(good, 7, check);
}

// An output that names an input, however spelt or linked, would replace what
// the command reads; both commands refuse before they write anything.
TEST_F(MeasurementTest, OutputNamingAnInputIsRefused) {
    StoredChannel one;
    one.samples = {1, 2, 3, 4};
    const std::string measurement = measured({one}, "m.lsf");
    const std::string description = writeFile("d.json", "{}");
    // "sub/../m.lsf" can only be resolved if "sub" exists.
    std::filesystem::create_directory(path("sub"));
    std::filesystem::create_symlink(measurement, path("m-link.lsf"));
    // A hard link is an equal name for the same file, so comparing resolved paths would not reveal
    // it; the files themselves have to be compared.
    std::filesystem::create_hard_link(measurement, path("m-hard.lsf"));
    std::filesystem::create_symlink(description, path("d-link.json"));
    std::filesystem::create_hard_link(description, path("d-hard.json"));

    const struct {
        const char* command;
        std::string input;
        std::string output;
    } cases[] = {
        {"plot", measurement, measurement},          {"plot", measurement, path("sub/../m.lsf")},
        {"plot", measurement, path("m-link.lsf")},   {"plot", measurement, path("m-hard.lsf")},
        {"build", description, description},         {"build", description, path("sub/../d.json")},
        {"build", description, path("d-link.json")}, {"build", description, path("d-hard.json")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.input + " -o " + c.output);
        std::ifstream in(c.input, std::ios::binary);
        const std::string before(std::istreambuf_iterator<char>(in), {});
        expectOneFault(run({c.command, c.input, "-o", c.output}), "would overwrite the input");
        std::ifstream after(c.input, std::ios::binary);
        // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(after), {}) == before)
            << "the input was changed";
        EXPECT_TRUE(leftoversBeside(c.output).empty());
    }
    // Renaming a finished file onto the output would replace the link and leave its target intact,
    // which the comparison of contents above would not show.
    EXPECT_TRUE(std::filesystem::is_symlink(path("m-link.lsf")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("d-link.json")));

    // The temporary file beside the output has a name of its own, so an
    // input named as one might guess it ("OUTPUT.partial") is read and kept.
    std::filesystem::copy_file(measurement, path("p.svg.partial"));
    std::filesystem::copy_file(description, path("q.lsf.partial"));
    // Here input and output are different files, so both commands must succeed, and the input must
    // survive next to the output it seems to belong to.
    for (const auto& [command, input, output] :
         {std::tuple{"plot", path("p.svg.partial"), path("p.svg")},
          std::tuple{"build", path("q.lsf.partial"), path("q.lsf")}}) {
        SCOPED_TRACE(input);
        const std::string before = fileBytes(input);
        const Result result = run({command, input, "-o", output});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(fileBytes(input), before);
        EXPECT_FALSE(fileBytes(output).empty());
    }
}
