/*
 * Builds LSF files from JSON descriptions and checks that the dump command shows the same values
 * again, as JSON and as text. The helpers at the top walk a description and its dump side by side,
 * from a pair of records down to single fields, and match fields by their catalogue number, so
 * that the spelling in the description does not matter. Other tests compare the stored integers,
 * write a measurement through the LSF class, or assemble a file chunk by chunk. The last test
 * looks at the program's exit status and output streams.
 */
#include "program_run.h"
#include "tool_fixture.h"

#include "lsf/field_catalog.h"
#include "lsf/lsf.h"
#include "lsf/riff.h"
#include "lsf/riff_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <vector>

namespace {

using namespace quellrec::lsf;
using namespace quellrec::tools::lsf;

// A missing or malformed file makes the parser throw, which GoogleTest reports as a failure of the
// calling test.
Json readJson(const std::string& file) {
    std::ifstream in(file);
    return Json::parse(in);
}

// Finds a channel by its number, so the checks do not depend on the order of the list. The result
// refers into scope, which must outlive it: passing a temporary would leave the reference
// dangling.
const Json& channelOf(const Json& scope, int number) {
    for (const Json& channel : scope.at("channels")) {
        if (channel.at("number") == number) {
            return channel;
        }
    }
    // A reference must be returned even when nothing is found, hence the static null value.
    // ADD_FAILURE records the fault and goes on; FAIL would not compile here, as it returns
    // without a value. A caller's at() on the null value then throws and ends the test.
    static const Json missing;
    ADD_FAILURE() << "no channel " << number;
    return missing;
}

// Every field given in the description shows in the dumped record with the
// value given (fixed-point values to half a step of their scaling), and no
// other field does.
void expectRecordShows(const Json& given, const Json& dumped, RecordKind kind,
                       const std::string& where) {
    SCOPED_TRACE(where);
    std::size_t count = 0;
    for (const auto& item : given.items()) {
        // A comment in the description is not a field of the record, so it has no match in the
        // dump and must not be counted.
        if (item.key() == "comment") {
            continue;
        }
        ++count;
        const FieldInfo* field = findField(kind, item.key());
        // Guards the use of field below. A fatal assertion leaves only this function, so the
        // caller goes on to its next record.
        ASSERT_NE(field, nullptr) << item.key();
        const Json& shown = fieldOf(dumped, field->number);
        EXPECT_EQ(shown.at("name"), field->name);
        if (field->type == FieldType::Fixed) {
            // Rounding to the nearest step is off by at most half a step: with 24 fraction bits
            // that is 2^-25, about 3e-8.
            EXPECT_NEAR(shown.at("value").get<double>(), item.value().get<double>(),
                        std::ldexp(1.0, -field->fractionBits - 1))
                << item.key();
        } else {
            EXPECT_EQ(shown.at("value"), item.value()) << item.key();
        }
    }
    // Each given field was found above, so equal counts mean that the dump has no extra one. This
    // relies on no field being given under two names, which would be counted twice.
    EXPECT_EQ(dumped.size(), count);
}

// The description must hold "next", while "current" may be left out: the build then stores the
// same record twice, so next is expected in both places.
void expectPairShows(const Json& given, const Json& dumped, RecordKind kind,
                     const std::string& where) {
    const Json& next = given.at("next");
    // value() returns a copy, which lives until the end of this statement and so outlasts the call
    // that refers to it.
    expectRecordShows(given.value("current", next), dumped.at("current"), kind, where + " current");
    expectRecordShows(next, dumped.at("next"), kind, where + " next");
}

TEST_F(ToolTest, DemoBuildsAndDumpsTheValuesGiven) {
    const std::string demo = LSF_EXAMPLES_DIR "/demo.json";
    const Json given = readJson(demo);
    const Result built = run({"build", demo, "-o", path("demo.lsf")});
    ASSERT_EQ(built.status, 0) << built.err;
    const Json d = dump(path("demo.lsf"));
    // Without an object the at() calls below would throw, which would hide the real cause.
    ASSERT_TRUE(d.is_object());

    const Json& scope = given.at("oscilloscope");
    const Json& shown = d.at("oscilloscope");
    expectPairShows(scope.at("sampler"), shown.at("sampler"), RecordKind::ScopeSampler, "sampler");
    expectPairShows(scope.at("trigger"), shown.at("trigger"), RecordKind::ScopeTrigger, "trigger");
    ASSERT_EQ(shown.at("channels").size(), 2u);
    for (const Json& channel : scope.at("channels")) {
        const int number = channel.at("number");
        const Json& c = channelOf(shown, number);
        expectPairShows(channel.at("sampler"), c.at("sampler"), RecordKind::ChannelSampler,
                        "channel sampler");
        expectPairShows(channel.at("trigger"), c.at("trigger"), RecordKind::ChannelTrigger,
                        "channel trigger");
        // A build stores settings only, so no channel has a measurement yet.
        EXPECT_TRUE(c.at("measurement").is_null());
    }
    ASSERT_EQ(shown.at("trigger_inputs").size(), 2u);
    EXPECT_EQ(shown.at("trigger_inputs")[1].at("id"), 2);

    // The stored values themselves, for the scalings the logger reads.
    const Json& samplerNext = shown.at("sampler").at("next");
    // The raw integer is the value times 2 to the number of fraction bits: 24 for the sample rate,
    // none for the record length and 32 for the range, where 2 becomes 2 << 32. A scaling error
    // shared by build and dump would cancel out in the comparisons above and shows only here.
    EXPECT_EQ(fieldOf(samplerNext, 12).at("raw"), 1000000LL << 24);
    EXPECT_EQ(fieldOf(samplerNext, 15).at("raw"), 10000);
    EXPECT_EQ(fieldOf(channelOf(shown, 1).at("sampler").at("next"), 8).at("raw"), 2LL << 32);

    const Json& generator = given.at("generator");
    const Json& g = d.at("generator");
    expectRecordShows(generator.at("settings"), g.at("settings"), RecordKind::Generator,
                      "generator");
    // This is 1000 * 2^24, a value of 1000 with 24 fraction bits.
    EXPECT_EQ(fieldOf(g.at("settings"), 10).at("raw"), 16777216000LL);
    EXPECT_EQ(g.at("waveform").at("type_code"), "0x2002");
    EXPECT_EQ(g.at("waveform").at("sample_type"), "int16");
    EXPECT_EQ(g.at("waveform").at("samples"), generator.at("waveform").at("samples"));
    // An int16 sample takes two bytes, so the 64 samples of the demo give 128 bytes.
    EXPECT_EQ(g.at("waveform").at("data_bytes"), 2 * generator.at("waveform").at("samples").size());
    // Looking for the section header and its first settings as one string checks their order and
    // line breaks too.
    EXPECT_NE(g.at("text_settings")
                  .get<std::string>()
                  .find("[TGeneratorExtensionSweep]\nSweepMode=Off\nSweepFrequency1=1000\n"),
              std::string::npos);
    ASSERT_EQ(g.at("trigger_inputs").size(), 1u);
    expectRecordShows(generator.at("trigger_inputs")[0].at("trigger").at("current"),
                      g.at("trigger_inputs")[0].at("trigger").at("current"),
                      RecordKind::TriggerInput, "generator trigger input");
    EXPECT_EQ(g.at("trigger_outputs"), Json::parse(R"([{"id":5,"enabled":true,"event":1}])"));
}

TEST_F(ToolTest, FieldsAreTakenByNameOrNumber) {
    // The keys cover the ways to name a field: a name with other capitals and separators ("Sample
    // Rate", "pre-sample ratio"), a number that has a name (15) and one that has none (40). An
    // object with "raw" gives the stored integer itself.
    const std::string file = build(Json::parse(R"({"oscilloscope": {
        "sampler": {"next": {"Sample Rate": 2e6, "15": 500, "40": 7, "17": {"raw": 268}}},
        "channels": [{"number": 3, "trigger": {"next": {"pre-sample ratio": 0.25}}}]}})"));
    const Json next = dump(file).at("oscilloscope").at("sampler").at("next");
    ASSERT_EQ(next.size(), 4u);
    EXPECT_EQ(fieldOf(next, 12).at("name"), "sample_rate");
    EXPECT_EQ(fieldOf(next, 12).at("value"), 2e6);
    EXPECT_EQ(fieldOf(next, 12).at("unit"), "Hz");
    EXPECT_EQ(fieldOf(next, 15).at("name"), "record_length");
    EXPECT_EQ(fieldOf(next, 15).at("value"), 500);
    // A field without a name in the catalogue is still shown, with null as its name, so nothing
    // stored is hidden.
    EXPECT_TRUE(fieldOf(next, 40).at("name").is_null());
    EXPECT_EQ(fieldOf(next, 40).at("raw"), 7);
    EXPECT_EQ(fieldOf(next, 17).at("raw"), 268);
    const Json channel = dump(file).at("oscilloscope").at("channels")[0];
    EXPECT_EQ(channel.at("number"), 3);
    // The ratio has 52 fraction bits: 0.25 * 2^52 is 2^50.
    EXPECT_EQ(fieldOf(channel.at("trigger").at("next"), 3).at("raw"), 1LL << 50);
}

// The dump shows what the file holds, not the words the logger's loading
// copies from each next record into its current one.
TEST_F(ToolTest, CurrentAndNextRecordsShowApart) {
    const std::string file = build(Json::parse(R"({"oscilloscope": {
        "sampler": {"current": {"record_length": 1}, "next": {"record_length": 2}},
        "trigger": {"next": {"trigger_delay": 1.5e-9}},
        "channels": [{"number": 1, "sampler": {"current": {"range": 1.0}}}]}})"));
    const Json scope = dump(file).at("oscilloscope");
    EXPECT_EQ(fieldOf(scope.at("sampler").at("current"), 15).at("value"), 1);
    EXPECT_EQ(fieldOf(scope.at("sampler").at("next"), 15).at("value"), 2);
    // One record given: the other one is the same.
    EXPECT_EQ(scope.at("trigger").at("current"), scope.at("trigger").at("next"));
    // The delay has 40 fraction bits: 1.5e-9 * 2^40 is about 1649.27, stored as 1649.
    EXPECT_EQ(fieldOf(scope.at("trigger").at("next"), 17).at("raw"), 1649);
    // Only "current" was given for this channel, so the copy goes the other way than for the
    // trigger above.
    const Json& sampler = scope.at("channels")[0].at("sampler");
    EXPECT_EQ(sampler.at("current"), sampler.at("next"));
}

// An absent section is null in the dump and its key stays, so at() works on it. The file itself is
// just the root chunk without children.
TEST_F(ToolTest, EmptyDescriptionMakesAFileWithoutSections) {
    const Json d = dump(build(Json::object()));
    EXPECT_TRUE(d.at("oscilloscope").is_null());
    EXPECT_TRUE(d.at("generator").is_null());
    EXPECT_EQ(d.at("tree").at("group"), "LSF ");
    EXPECT_TRUE(d.at("tree").at("children").empty());
}

TEST_F(ToolTest, MeasurementIsSummarisedPerChannel) {
    const std::string file = build(Json::parse(R"({"oscilloscope": {"channels": [
        {"number": 1, "sampler": {"next": {"sample_rate": 1e6, "resolution": 12}},
                      "trigger": {"next": {"pre_sample_ratio": 0.5}}},
        {"number": 2, "sampler": {"next": {"sample_rate": 1e6, "resolution": 12}},
                      "trigger": {"next": {"pre_sample_ratio": 0.5}}}]}})"));
    {
        // The build gives settings only, so the measurement is added through the LSF class. The
        // block ends the life of lsf, and of the references into it, before the dump opens the
        // file.
        LSF lsf(file, 1);
        ScopeSection& scope = *lsf.scopeSection();
        scope.setTime("2026-12-31T05:00:00.000000001+00:00");
        // A position in the list, not a channel number: this is channel 1.
        ChannelSection& channel = scope.channels().at(0);
        channel.setTime("2026-12-31T05:00:00.000000001+00:00");
        channel.setSampleRate(1e6);
        channel.setResolution(12);
        channel.setSampleCount(1000);
        // One byte per sample, which matches the sample count of 1000 set above.
        const std::vector<std::byte> samples(1000, std::byte{7});
        // The bounds -1.0 and 1.0 belong to the raw values 0 and 255, with 128 as the raw zero.
        channel.storeSamples(samples, 16, -1.0, 1.0, 0, 128, 255);
        lsf.flush();
    }
    const Json scope = dump(file).at("oscilloscope");
    EXPECT_EQ(scope.at("time"), "2026-12-31T05:00:00.000000001+00:00");
    // The pre-trigger count is derived: the ratio 0.5 times 1000 samples is 500. The resolution is
    // shown as set, 12 bits, although each sample is a single byte. The object is compared whole,
    // so a key added to the dump has to be added here.
    const Json expected = Json::parse(R"({
        "time": "2026-12-31T05:00:00.000000001+00:00", "sample_rate": 1000000.0,
        "resolution": 12, "sample_count": 1000, "data_type": "0x2005", "type_code": "0x2011",
        "sample_type": "uint8", "raw_min": 0, "raw_zero": 128, "raw_max": 255,
        "bounds": [-1.0, 1.0], "pre_trigger_samples": 500, "data_bytes": 1000})");
    EXPECT_EQ(scope.at("channels")[0].at("measurement"), expected);
    // Channel 2 was given settings but no samples, so its measurement stays null, and the text
    // dump below says "none" for it.
    EXPECT_TRUE(scope.at("channels")[1].at("measurement").is_null());

    const Result text = run({"dump", file});
    ASSERT_EQ(text.status, 0) << text.err;
    // "DATY" holds the same word in every measurement; the sample type is
    // that of "FMT ", and the bounds are volts as in the export.
    EXPECT_NE(text.out.find("    measurement:\n"
                            "      time: 2026-12-31T05:00:00.000000001+00:00\n"
                            "      sample rate: 1000000.0 Hz\n"
                            "      resolution: 12 bits\n"
                            "      sample count: 1000\n"
                            "      sample type: 0x2011 (uint8), raw min 0, zero 128, max 255\n"
                            "      \"DATY\" word: 0x2005 (a fixed mark, not the sample type)\n"
                            "      bounds: -1.0 V to 1.0 V\n"
                            "      pre-trigger samples: 500\n"
                            "      data: 1000 bytes\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("measurement: none"), std::string::npos) << text.out;
}

// The README's picture of panels comes from this description: channels whose
// ranges differ by more than ten times.
TEST_F(ToolTest, PanelExampleBuildsWithRangesMoreThanTenfoldApart) {
    const Result built =
        run({"build", LSF_DOCS_DIR "/example_panels.json", "-o", path("panels.lsf")});
    ASSERT_EQ(built.status, 0) << built.err;
    const Json d = dump(path("panels.lsf"));
    ASSERT_TRUE(d.is_object());
    std::vector<double> ranges;
    for (const Json& channel : d.at("oscilloscope").at("channels")) {
        // Field 8 is the range, whose stored scaling the demo test checks.
        ranges.push_back(fieldOf(channel.at("sampler").at("next"), 8).at("value"));
    }
    // The two indexes below are valid only if this holds, so the assertion is a fatal one.
    ASSERT_EQ(ranges.size(), 2U);
    EXPECT_GT(std::max(ranges[0], ranges[1]), 10 * std::min(ranges[0], ranges[1]));
}

TEST_F(ToolTest, TextDumpShowsTreeRecordsAndTexts) {
    const Result built = run({"build", LSF_EXAMPLES_DIR "/demo.json", "-o", path("demo.lsf")});
    ASSERT_EQ(built.status, 0) << built.err;
    const Result text = run({"dump", path("demo.lsf")});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    // Pieces from each part of the text, searched one by one, so that the layout between them may
    // change. The raw value shown for the sample rate is 1000000 * 2^24.
    for (const char* shown :
         {"RIFF \"LSF \"", "  RIFF \"INST\"", "    RIFF \"SRC \"", "      \"NUM \" 4 bytes",
          "sampler next (\"SANE\"):", "12 sample_rate", "= 1000000.0 Hz (raw 16777216000000)",
          "channel 2 (\"SRC \"):", "trigger input 2", "settings (\"FGCU\"):", "= true (raw 1)",
          "| [TGeneratorExtensionSweep]", "| SweepMode=Off",
          "waveform: type 0x2002 (int16), 64 samples, 128 bytes", "0, 3212, 6393",
          "trigger output 5: enabled, event 1"}) {
        EXPECT_NE(text.out.find(shown), std::string::npos) << shown << "\n" << text.out;
    }
    // The text form must not parse as JSON; if it did, the command would have printed the wrong
    // form.
    EXPECT_FALSE(Json::accept(text.out));
}

// Files from elsewhere may hold a waveform code the tool has no samples for.
TEST_F(ToolTest, WaveformOfAnUnknownCodeShowsItsSizeOnly) {
    // Put together by hand, because the build command refuses type code 0x2007.
    RiffListBuilder root(riffId("LSF "));
    RiffListBuilder& awg = root.addList(riffId("AWG "));
    awg.addData(riffId("FGCU"), std::vector<std::uint8_t>(32));
    awg.addText(riffId("INIS"), "");
    // Bytes 4 and 5 hold the type code with the low byte first, so 0x07, 0x20 reads as 0x2007. The
    // bytes not listed are zero.
    std::array<std::uint8_t, 36> format{1, 0, 0, 0, 0x07, 0x20};
    awg.addValue(riffId("FMT "), format);
    awg.addData(riffId("DATA"), std::vector<std::uint8_t>(10));
    const std::vector<std::uint8_t> bytes = root.bytes();
    const std::string file = writeFile("odd.lsf", std::string(bytes.begin(), bytes.end()));
    const Json waveform = dump(file).at("generator").at("waveform");
    // No "samples" key is expected: without a known sample type the 10 bytes cannot be split into
    // values, so only their number is shown.
    EXPECT_EQ(waveform, Json::parse(R"({"type_code": "0x2007", "sample_type": null,
                                        "data_bytes": 10})"));
    const Result text = run({"dump", file});
    EXPECT_NE(text.out.find("waveform: type 0x2007 (no sample type), 10 bytes"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("text settings (\"INIS\"): empty"), std::string::npos);
}

// The program itself: its exit status and where its output goes.
TEST_F(ToolTest, ProgramExitsWithTheStatusOfItsCommand) {
    const Result built =
        runProgram({"build", LSF_EXAMPLES_DIR "/demo.json", "-o", path("d.lsf")}, path("run"));
    EXPECT_EQ(built.status, 0);
    EXPECT_EQ(built.err, "");
    const Result dumped = runProgram({"dump", "--json", path("d.lsf")}, path("run"));
    EXPECT_EQ(dumped.status, 0);
    EXPECT_TRUE(Json::accept(dumped.out));
    // On a fault standard output must stay empty, so that a program reading the dump from a pipe
    // does not take the message for data.
    const Result missing = runProgram({"dump", path("missing.lsf")}, path("run"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "lsf: " + path("missing.lsf") + ": no such file\n");
    EXPECT_EQ(missing.out, "");
}

} // namespace
