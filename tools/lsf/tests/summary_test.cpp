/*
 * Checks the summary command by writing measurement files, running the command in its text, CSV
 * and JSON forms, and comparing what comes back with separately computed figures or with fixed
 * text. The first test takes its reference from the export command, through figuresOfCsv. The
 * SummariseChannel tests go round the command line and hold the two ways of summing against each
 * other and against a long double sum. Further tests cover the parser of measurement times and the
 * text of durations. The helpers split and lines cut output into cells and rows, and the index
 * arithmetic of the tests rests on how they treat empty cells.
 */
#include "measurement_fixture.h"

#include "tools/lsf/files/measurement.h"
#include "tools/lsf/files/measurement_files.h"
#include "tools/lsf/summary/summary.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <iterator>
#include <limits>
#include <sstream>

namespace {

using namespace quellrec::tools::lsf;
namespace fs = std::filesystem;

// The figures of one channel from its CSV export, the values people see.
struct Figures {
    std::size_t count = 0;
    // The infinities are the neutral start for min and max: the first finite value replaces both.
    // With a count of 0 they stay infinite, so the count has to be looked at before any figure is
    // used.
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double sum = 0;
    double squares = 0;
};

// Takes the text after the first comma of each row as the value and adds it up in file order with
// plain double sums. That is precise enough for the moderate values of the test that uses it.
Figures figuresOfCsv(const std::string& csv) {
    Figures f;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        // In a row without a comma, find gives npos, and npos + 1 wraps to 0, so the whole line is
        // taken as the value.
        const std::string cell = line.substr(line.find(',') + 1);
        const double v = std::strtod(cell.c_str(), nullptr);
        // strtod turns an empty cell into 0, which would count as a real sample, hence the
        // separate check for emptiness. Cells that read as NaN or infinity are dropped by
        // isfinite.
        if (cell.empty() || !std::isfinite(v)) {
            continue;
        }
        ++f.count;
        f.min = std::min(f.min, v);
        f.max = std::max(f.max, v);
        f.sum += v;
        f.squares += v * v;
    }
    return f;
}

// Keeps empty cells, also at the end of the line: "a,,b," gives "a", "", "b" and "". An empty line
// gives no cells at all.
std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    std::string cell;
    while (std::getline(in, cell, by)) {
        cells.push_back(cell);
    }
    // getline reports no cell after a final separator, so that one is added by hand. Without it, a
    // CSV row whose last figure is empty would come out one cell shorter than its header.
    if (!line.empty() && line.back() == by) {
        cells.emplace_back();
    }
    return cells;
}

// Drops the one empty entry that split adds after a final newline: "a\nb\n" gives two lines, and
// "a\n\n" still gives "a" and an empty line. The row counts in the tests therefore notice a stray
// blank line at the end of the output.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result = split(text, '\n');
    if (!result.empty() && result.back().empty()) {
        result.pop_back();
    }
    return result;
}

// The three raw bounds pair with the values: rawMin belongs to valueMin, rawZero to 0 and rawMax
// to valueMax. For 0, 2048, 4095 with -2 and 2 - 1/1024, the step is 2/2048 below zero and
// (2047/1024)/2047 above it, so 1/1024 on both sides.
StoredChannel channel(std::uint32_t number, std::uint32_t rawType,
                      std::vector<std::uint8_t> samples, double valueMin, double valueMax,
                      std::int64_t rawMin, std::int64_t rawZero, std::int64_t rawMax) {
    StoredChannel c;
    c.number = number;
    c.rawType = rawType;
    c.samples = std::move(samples);
    c.valueMin = valueMin;
    c.valueMax = valueMax;
    c.rawMin = rawMin;
    c.rawZero = rawZero;
    c.rawMax = rawMax;
    return c;
}

// Every way of scaling samples: the summary's figures are those of the values
// that the CSV export writes, whichever way the summary takes to them (raw
// steps for samples of up to 16 bits, values for the rest).
TEST_F(MeasurementTest, SummaryFiguresAreThoseOfTheExportedValues) {
    // As 7919 is odd, its multiples modulo 4096 run through each 12-bit number once in the first
    // 4096 samples. The other 904 samples repeat the start of that sequence, so the samples are
    // not spread evenly over the raw steps.
    std::vector<std::uint16_t> ramp(5000);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // Over several blocks and a part of one, both sides of raw zero.
        ramp[i] = static_cast<std::uint16_t>((i * 7919) % 4096);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<StoredChannel> channels = {
        eightBitChannel(),
        channel(2, 32, sampleBytes(ramp), -2, 2 - 1.0 / 1024, 0, 2048, 4095),
        // The two sides of raw zero with steps of their own.
        channel(3, 32, sampleBytes(std::vector<std::uint16_t>{0, 999, 1000, 1001, 65535, 3000}), -1,
                0.5, 0, 1000, 65535),
        // Raw zero beyond the sample type: the general way.
        channel(4, 32, sampleBytes(std::vector<std::uint16_t>{0, 65535, 1234}), -3, 1, 0, 70000,
                100000),
        // Values that fall as the raw ones rise below raw zero: the general way.
        channel(5, 16, sampleBytes(std::vector<std::uint8_t>{0, 10, 200, 255}), 0.5, 1, 0, 128,
                255),
        // Samples that are no numbers count for nothing.
        realChannel(6, 256, sampleBytes(std::vector<float>{0.5F, float(nan), -0.25F, float(inf)}),
                    4, 0),
        realChannel(7, 512, sampleBytes(std::vector<double>{-1, 0.125, 0.75}), 0.5, 0.5),
        channel(8, 32, {}, -1, 1, 0, 2048, 4095),
        channel(9, 256, sampleBytes(std::vector<float>{float(nan)}), -1, 1, -1, 0, 1),
    };
    // The name ends in _4711, which is where the serial number checked further down comes from;
    // the time checked there is the one passed as the last argument.
    const std::string file =
        measured(channels, "2026-12-31T05-00-00-000000001+0000_4711.lsf", measuredAt);

    const Result csv = run({"summary", "--csv", file});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> rows = lines(csv.out);
    ASSERT_EQ(rows.size(), 2U) << csv.out;
    const std::vector<std::string> header = split(rows[0], ',');
    const std::vector<std::string> cells = split(rows[1], ',');
    // Three leading columns (file, time, serial) and then five for each channel: samples, min,
    // max, mean and rms.
    ASSERT_EQ(header.size(), 3 + 5 * channels.size());
    ASSERT_EQ(cells.size(), header.size());
    EXPECT_EQ(header[0] + header[1] + header[2], "filetimeserial");
    EXPECT_EQ(cells[0], file);
    EXPECT_EQ(cells[1], measuredAt);
    EXPECT_EQ(cells[2], "4711");

    const Result json = run({"summary", "--json", file});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json document = Json::parse(json.out);
    const Json& jsonChannels = document.at("measurements").at(0).at("channels");
    ASSERT_EQ(jsonChannels.size(), channels.size());

    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::uint32_t number = channels[i].number;
        SCOPED_TRACE(fmt::format("channel {}", number));
        // Channel i starts at column 3 + 5 * i: the second channel has its sample count in column
        // 8, its min in 9 and its rms in 12.
        const std::size_t at = 3 + 5 * i;
        EXPECT_EQ(header[at], fmt::format("ch{}_samples", number));
        EXPECT_EQ(header[at + 4], fmt::format("ch{}_rms_V", number));
        const Result exported = run({"export", file, "--channel", std::to_string(number)});
        ASSERT_EQ(exported.status, 0) << exported.err;
        const Figures f = figuresOfCsv(exported.out);
        // The sample count covers everything stored, finite or not, so it comes from the byte
        // count and the sample width rather than from f.count. Channel 6 stores 16 bytes of 4-byte
        // floats: 4 samples, of which only 2 enter the figures.
        const std::size_t stored = channels[i].samples.size() / (channels[i].rawType == 512   ? 8
                                                                 : channels[i].rawType == 16  ? 1
                                                                 : channels[i].rawType == 256 ? 4
                                                                                              : 2);
        EXPECT_EQ(cells[at], std::to_string(stored));
        const Json& c = jsonChannels.at(i);
        EXPECT_EQ(c.at("channel"), number);
        EXPECT_EQ(c.at("samples"), stored);
        // Channels 8 (no samples) and 9 (a single NaN) end up here, with sample counts of 0 and 1
        // but no figures. Going on would divide by zero below.
        if (f.count == 0) {
            for (std::size_t k = 1; k < 5; ++k) {
                EXPECT_EQ(cells[at + k], "");
            }
            EXPECT_TRUE(c.at("min").is_null() && c.at("rms").is_null());
            continue;
        }
        // Mean and rms divide by the number of finite samples, not by the stored count: for
        // channel 6 by 2, not by 4.
        const double n = static_cast<double>(f.count);
        const double expected[] = {f.min, f.max, f.sum / n, std::sqrt(f.squares / n)};
        const char* const names[] = {"min", "max", "mean", "rms"};
        for (std::size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(names[k]);
            const double got = std::stod(cells[at + 1 + k]);
            // The tolerance is absolute up to a magnitude of 1 and relative above it. It leaves
            // room for rounding, as the summary may add the samples up in another way than
            // figuresOfCsv does.
            EXPECT_NEAR(got, expected[k], 1e-12 * std::max(1.0, std::abs(expected[k])));
            // The data forms give the same number.
            EXPECT_EQ(c.at(names[k]).get<double>(), got);
        }
        // Extremes are values of samples, exactly.
        EXPECT_EQ(std::stod(cells[at + 1]), f.min);
        EXPECT_EQ(std::stod(cells[at + 2]), f.max);
    }
}

// A night's directory: rows by the measurement time in the files (not by
// name, and across a change of the UTC offset), files that are no
// measurement named and skipped, the closing line with the span and the
// largest gap, and status 1 at the end.
TEST_F(MeasurementTest, SummaryOrdersByTimeAndSkipsWhatIsNoMeasurement) {
    fs::create_directories(path("night"));
    StoredChannel quiet = eightBitChannel();
    // Two of the four samples lie one step of 1/128 V off raw zero, on opposite sides. The mean is
    // therefore 0 and the rms sqrt(2/4)/128 = 0.00552427 V, as expected below.
    quiet.samples = {128, 129, 127, 128};
    const std::string second =
        measured({eightBitChannel()}, "night/2026-12-31T05-00-10-000000000+0000_4711.lsf",
                 "2026-12-31T05:00:10.000000000+0000");
    // Not the logger's name: listed last, summarised first, serial unknown.
    const std::string first =
        measured({quiet}, "night/copied.lsf", "2026-12-31T05:00:00.000000000+0000");
    // 07:00:20 at +0200 is 05:00:20 UTC, 10 s after the second file. Ordering by the local time
    // text would put this file last, behind the one of 05:01:20.5.
    const std::string third = measured({eightBitChannel(), twelveBitChannel()},
                                       "night/2026-12-31T07-00-20-000000000+0200_4711.lsf",
                                       "2026-12-31T07:00:20.000000000+0200");
    const std::string fourth =
        measured({twelveBitChannel()}, "night/2026-12-31T05-01-20-5+0000_4711.lsf",
                 "2026-12-31T05:01:20.5+0000");
    // Cut to its first 300 bytes, the copy has an LSF name and an LSF start but cannot be read as
    // a whole. Together with settings.lsf and untimed.lsf it makes up the three skipped files.
    writeFile("night/2026-12-31T05-00-30-000000000+0000_4711.lsf",
              fileBytes(second).substr(0, 300));
    build(Json::object(), "night/settings.lsf");
    measured({eightBitChannel()}, "night/untimed.lsf", "yesterday");
    // A file without the .lsf extension is passed over in silence: it gets no message and is not
    // among the 7 files of the closing count.
    writeFile("night/notes.txt", "not a measurement");

    const Result result = run({"summary", path("night")});
    // Skipped files make the status 1 although the four good ones are summarised in full.
    EXPECT_EQ(result.status, 1);
    const std::vector<std::string> err = lines(result.err);
    ASSERT_EQ(err.size(), 4U) << result.err;
    EXPECT_NE(err[0].find("05-00-30-000000000+0000_4711.lsf: not a readable LSF file"),
              std::string::npos)
        << err[0];
    EXPECT_EQ(err[1], "lsf: " + path("night/settings.lsf") + ": holds no measurement; skipped");
    EXPECT_EQ(err[2], "lsf: " + path("night/untimed.lsf") +
                          ": the measurement time 'yesterday' is not a time as the logger "
                          "writes it; skipped");
    EXPECT_EQ(err[3], "lsf: 3 of 7 files skipped");

    const std::vector<std::string> out = lines(result.out);
    // The header, four rows and the closing line. The rows are out[1] to out[4], hence the i + 1
    // in the loop below.
    ASSERT_EQ(out.size(), 6U) << result.out;
    EXPECT_TRUE(out[0].starts_with("time ")) << out[0];
    for (const char* column : {"ch1 samples", "ch1 min V", "ch1 max V", "ch1 mean V", "ch1 rms V",
                               "ch2 samples", "ch2 rms V", "file"}) {
        EXPECT_NE(out[0].find(column), std::string::npos) << column;
    }
    const std::vector<std::pair<std::string, std::string>> order = {
        {"2026-12-31T05:00:00.000000000+0000  unknown", first},
        {"2026-12-31T05:00:10.000000000+0000  4711   ", second},
        {"2026-12-31T07:00:20.000000000+0200  4711   ", third},
        {"2026-12-31T05:01:20.5+0000          4711   ", fourth},
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_TRUE(out[i + 1].starts_with(order[i].first)) << out[i + 1];
        EXPECT_TRUE(out[i + 1].ends_with("  " + order[i].second)) << out[i + 1];
    }
    // The quiet channel's figures: -1/128, 1/128, 0 and sqrt(2)/256 V; a channel
    // that a file lacks shows "-".
    std::istringstream words(out[1]);
    // Reading by whitespace makes the check independent of the column padding. It also means that
    // a cell of two words would count as two tokens.
    const std::vector<std::string> tokens{std::istream_iterator<std::string>(words), {}};
    const std::vector<std::string> expected = {"2026-12-31T05:00:00.000000000+0000",
                                               "unknown",
                                               "4",
                                               "-0.0078125",
                                               "0.0078125",
                                               "0",
                                               "0.00552427",
                                               "-",
                                               "-",
                                               "-",
                                               "-",
                                               "-",
                                               first};
    EXPECT_EQ(tokens, expected);
    // The span runs from 05:00:00 to 05:01:20.5 UTC, 80.5 s. The gaps are 10 s, 10 s and 60.5 s,
    // and the largest is named by the times as the files write them, each with its own offset.
    EXPECT_EQ(out[5],
              "4 files (3 skipped, see the messages above), from "
              "2026-12-31T05:00:00.000000000+0000 to 2026-12-31T05:01:20.5+0000, span 1 min "
              "20.5 s, largest gap 1 min 00.5 s (from 2026-12-31T07:00:20.000000000+0200 to "
              "2026-12-31T05:01:20.5+0000)");

    // The data forms keep the order and the closing figures.
    const Result json = run({"summary", "--json", path("night")});
    EXPECT_EQ(json.status, 1);
    const Json document = Json::parse(json.out);
    ASSERT_EQ(document.at("measurements").size(), 4U);
    EXPECT_EQ(document["measurements"][0]["file"], first);
    // A file called copied.lsf has no serial number in its name: the text form says "unknown",
    // JSON gives null and CSV an empty cell.
    EXPECT_TRUE(document["measurements"][0]["serial"].is_null());
    EXPECT_EQ(document["measurements"][2]["utc_offset_minutes"], 120);
    EXPECT_EQ(document["measurements"][3]["file"], fourth);
    const Json& closing = document.at("summary");
    EXPECT_EQ(closing.at("files"), 4);
    EXPECT_EQ(closing.at("skipped"), 3);
    EXPECT_DOUBLE_EQ(closing.at("span_s").get<double>(), 80.5);
    EXPECT_DOUBLE_EQ(closing.at("largest_gap_s").get<double>(), 60.5);
    EXPECT_EQ(closing.at("largest_gap_from"), "2026-12-31T07:00:20.000000000+0200");
    const Result csv = run({"summary", "--csv", path("night")});
    EXPECT_EQ(csv.status, 1);
    const std::vector<std::string> csvRows = lines(csv.out);
    // The header and four rows only: unlike the text form, CSV has no closing line, so each line
    // after the header is a measurement.
    ASSERT_EQ(csvRows.size(), 5U) << csv.out;
    EXPECT_TRUE(csvRows[1].starts_with(first + ",2026-12-31T05:00:00.000000000+0000,,4,"))
        << csvRows[1];
    // The file lacks channel 2, whose five cells are all empty. The five commas are the one after
    // channel 1's rms and the four between those cells.
    EXPECT_TRUE(csvRows[1].ends_with(",,,,,")) << csvRows[1];
    EXPECT_TRUE(csvRows[4].starts_with(fourth + ",")) << csvRows[4];
}

// A channel disabled on the instrument keeps the measurement of an earlier
// file: no figures of it are shown with the later file, which marks it as
// not measured in every form.
TEST_F(MeasurementTest, SummaryMarksAChannelNotMeasuredWithTheFile) {
    constexpr const char* earlier = "2026-12-31T05:00:00.000000000+0000";
    constexpr const char* later = "2026-12-31T05:00:10.000000000+0000";
    fs::create_directories(path("night"));
    measured({eightBitChannel(), twelveBitChannel()}, "night/a.lsf", earlier);
    StoredChannel stale = twelveBitChannel();
    // The channel's own time now differs from the file's, and that difference is what marks it as
    // not measured. In a.lsf the same channel is left as the fixture makes it and counts as
    // measured.
    stale.channelTime = earlier;
    const std::string second = measured({eightBitChannel(), stale}, "night/b.lsf", later);

    const Result text = run({"summary", path("night")});
    // A channel left over from an earlier file is no fault: no file is skipped and the status
    // stays 0.
    ASSERT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> out = lines(text.out);
    ASSERT_EQ(out.size(), 4U) << text.out;
    std::istringstream words(out[2]);
    const std::vector<std::string> tokens{std::istream_iterator<std::string>(words), {}};
    // "not measured" takes the place of the sample count and falls into two tokens, so there are
    // 14 here where a plain row of two channels has 13.
    const std::vector<std::string> expected = {
        later, "unknown",  "4", "-1", "0.992188", "-0.126953", "0.747402",
        "not", "measured", "-", "-",  "-",        "-",         second};
    EXPECT_EQ(tokens, expected);

    const std::vector<std::string> csv = lines(run({"summary", "--csv", path("night")}).out);
    ASSERT_EQ(csv.size(), 3U);
    // The earlier file's row keeps channel 2's figures in full precision: 1.9990234375 is 2 -
    // 1/1024. The text form rounds to six significant digits, as with 0.992188 for 127/128.
    EXPECT_NE(csv[1].find(",4,-2,1.9990234375,"), std::string::npos) << csv[1];
    EXPECT_TRUE(csv[2].ends_with(",,,,,")) << csv[2];

    const Json document = Json::parse(run({"summary", "--json", path("night")}).out);
    const Json& channels = document.at("measurements").at(1).at("channels");
    ASSERT_EQ(channels.size(), 2U);
    EXPECT_EQ(channels[0].at("measured"), true);
    // The channel_time key appears only where the channel was not measured with the file, so a
    // reader of the JSON can tell which measurement the stored samples belong to.
    EXPECT_FALSE(channels[0].contains("channel_time"));
    EXPECT_EQ(channels[1].at("measured"), false);
    EXPECT_EQ(channels[1].at("channel_time"), earlier);
    for (const char* figure : {"samples", "min", "max", "mean", "rms"}) {
        EXPECT_TRUE(channels[1].at(figure).is_null()) << figure;
    }
    EXPECT_EQ(document.at("measurements").at(0).at("channels").at(1).at("measured"), true);
}

// The closing line at its two extremes. A single file has neither span nor gap, so the line gives
// just its time. With no measurement at all the line is still printed, but the status is 1 and the
// skip messages go to standard error.
TEST_F(MeasurementTest, SummaryOfOneFileAndOfNone) {
    const std::string file = measured({eightBitChannel()});
    const Result one = run({"summary", file});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "");
    EXPECT_TRUE(one.out.ends_with(std::string("\n1 file, at ") + measuredAt + "\n")) << one.out;

    const std::string settings = build(Json::object(), "settings.lsf");
    const Result none = run({"summary", settings});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.out.ends_with("\nno measurement (1 skipped, see the messages above)\n"))
        << none.out;
    EXPECT_EQ(none.err, "lsf: " + settings +
                            ": holds no measurement; skipped\n"
                            "lsf: 1 of 1 files skipped\n");
}

// Hundreds of files on a terminal: the progress line on standard error, the
// summary itself unchanged on standard output.
TEST_F(MeasurementTest, SummaryOfManyFilesShowsItsProgressOnATerminal) {
    const std::string file = measured({eightBitChannel()});
    fs::create_directories(path("many"));
    // One file more than the largest batch that shows no progress. The literal 201 in the expected
    // text ties this to a progressAbove of 200, so a change of that constant needs a change there
    // too.
    const std::size_t count = FileBatch::progressAbove + 1;
    for (std::size_t i = 0; i < count; ++i) {
        // The copies share one measurement time, so this also runs the ordering with 201 equal
        // times. Their names, 000 to 200, are padded to three digits.
        fs::copy_file(file, path(fmt::format("many/{:03}.lsf", i)));
    }
    // The second argument makes the run behave as on a terminal; the run further down leaves it
    // out and must write nothing to standard error.
    const Result shown = run({"summary", path("many")}, true);
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(shown.err.starts_with("\r0 of 201 files (0%)")) << shown.err.substr(0, 80);
    EXPECT_TRUE(shown.err.ends_with("\r201 of 201 files (100%)\n")) << shown.err;
    const Result plain = run({"summary", path("many")});
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(shown.out, plain.out);
    // One row for each file, plus the header and the closing line: 203 lines.
    EXPECT_EQ(lines(plain.out).size(), count + 2);
}

// Faults of the command line and of the arguments end the command before any
// file is read.
TEST_F(MeasurementTest, SummaryAndTrendRefuseBadArguments) {
    const std::string file = measured({eightBitChannel()});
    fs::create_directories(path("empty"));
    const struct {
        std::vector<std::string> args;
        std::string fault;
    } cases[] = {
        {{"summary"}, "summary takes one or more files or directories"},
        {{"summary", "--csv", "--json", file}, "--csv and --json exclude each other"},
        {{"summary", "--channel", "1", file}, "unknown option '--channel' for summary"},
        {{"summary", path("missing")}, "missing: no such file or directory"},
        {{"summary", path("empty")}, "empty: the directory holds no .lsf files"},
        {{"trend", file}, "trend needs the output file: -o TREND.svg"},
        {{"trend", "-o", path("t.svg")}, "trend takes one or more files or directories"},
        {{"trend", file, "-o", path("t.svg"), "--stat", "median"},
         "--stat takes min, max, mean, rms or pp, not 'median'"},
        {{"trend", file, "-o", path("t.svg"), "--stat"}, "--stat needs one of"},
        {{"trend", file, "-o", file}, "would overwrite the input"},
        {{"trend", file, "-o", path("t.svg"), "--channel", "3"}, "channel 3"},
        {{"trend", file, "-o", path("t.svg"), "--csv"}, "unknown option '--csv' for trend"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        expectOneFault(run(c.args), c.fault);
    }
    // Several of the refused trend calls name t.svg as their output, and none of them may leave a
    // file there.
    EXPECT_FALSE(fs::exists(path("t.svg")));
}

// The raw-step way against the values of every sample, for the sample types
// of up to 16 bits, also those that the logger does not store itself.
TEST(SummariseChannel, RawStepsGiveTheFiguresOfTheValues) {
    // Builds a measurement in memory, without a file, so that sample types and bounds can be
    // combined freely. The type is dereferenced for its sample width and must not be null, so the
    // codes passed in have to be ones that findSampleType knows.
    const auto make = [](const quellrec::lsf::SampleType* type, std::vector<std::uint8_t> data,
                         std::int64_t rawMin, std::int64_t rawZero, std::int64_t rawMax,
                         double valueMin, double valueMax) {
        ChannelMeasurement m;
        m.channel = 1;
        m.sampleRate = 1000;
        m.type = type;
        m.rawMin = rawMin;
        m.rawZero = rawZero;
        m.rawMax = rawMax;
        m.valueMin = valueMin;
        m.valueMax = valueMax;
        // The count has to be taken before the next line moves the bytes out of data.
        m.sampleCount = data.size() / type->bytesPerSample;
        m.data = std::move(data);
        return m;
    };
    std::vector<std::int16_t> wide(1000);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // Spreads 1000 samples over nearly the whole signed range: i = 0 gives -32768, i = 1 gives
        // 65 - 32768 = -32703, and i = 999 gives 65434 - 32768 = 32666, so the cast does not wrap.
        wide[i] = static_cast<std::int16_t>(static_cast<int>(i * 65.5) - 32768);
    }
    using quellrec::lsf::findSampleType;
    // The cases put raw zero in awkward places: in the middle with unequal value bounds, at -100,
    // and at 1, where a single raw step covers the whole negative side. The last has three equal
    // samples, so that min, max, mean and rms coincide.
    const ChannelMeasurement cases[] = {
        make(findSampleType(2), sampleBytes(wide), -32768, 0, 32767, -1, 0.25),
        make(findSampleType(2), sampleBytes(std::vector<std::int16_t>{-32768, 32767}), -32768, -100,
             32767, -5, 5),
        make(findSampleType(0x12), sampleBytes(std::vector<std::uint16_t>{0, 65535, 7}), 0, 1,
             65535, -1e-3, 1e3),
        make(findSampleType(0x11), sampleBytes(std::vector<std::uint8_t>{255, 255, 255}), 0, 128,
             255, -1, 1),
    };
    for (const ChannelMeasurement& m : cases) {
        SCOPED_TRACE(m.sampleCount);
        const ChannelSummary fast = summariseChannel(m);
        const ChannelSummary exact = summariseValues(m);
        EXPECT_EQ(fast.samples, exact.samples);
        // The extremes are values of single samples, so both ways must agree to the last bit. Mean
        // and rms are sums, in which the order of adding may change the last digits.
        EXPECT_EQ(fast.min, exact.min);
        EXPECT_EQ(fast.max, exact.max);
        EXPECT_NEAR(*fast.mean, *exact.mean, 1e-12 * std::max(1.0, std::abs(*exact.mean)));
        EXPECT_NEAR(*fast.rms, *exact.rms, 1e-12 * std::max(1.0, *exact.rms));
    }
}

// Values near the largest double, or so small that their squares would
// vanish: finite figures, those of the values, in both ways of summing.
TEST(SummariseChannel, ValuesOfAnySizeGiveTheirFigures) {
    using quellrec::lsf::findSampleType;
    struct Case {
        const char* name;
        ChannelMeasurement m;
    };
    // The value bounds are symmetric here, -bound to bound, so one number sets the magnitude of
    // the values, and with it whether their squares overflow or vanish.
    const auto make = [](std::uint16_t code, std::vector<std::uint8_t> data, std::int64_t rawMin,
                         std::int64_t rawZero, std::int64_t rawMax, double bound) {
        ChannelMeasurement m;
        m.channel = 3;
        m.sampleRate = 1000;
        m.type = findSampleType(code);
        m.rawMin = rawMin;
        m.rawZero = rawZero;
        m.rawMax = rawMax;
        m.valueMin = -bound;
        m.valueMax = bound;
        m.sampleCount = data.size() / m.type->bytesPerSample;
        m.data = std::move(data);
        return m;
    };
    std::vector<std::uint16_t> swing(3000);
    for (std::size_t i = 0; i < swing.size(); ++i) {
        // Even samples lie between 4089 and 4095, odd ones between 0 and 4. The values thus jump
        // between both bounds: each square is huge, while the mean nearly cancels.
        swing[i] = static_cast<std::uint16_t>(i % 2 == 0 ? 4095 - i % 7 : i % 5);
    }
    const std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
    const std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
    // At bounds of 1.7e308 the sum of two samples can already pass the largest double, about
    // 1.8e308. At 1e-300 the squares, near 1e-600, would underflow to 0 and give an rms of 0.
    const Case cases[] = {
        {"TwelveBitsOfTheLargestBounds", make(0x12, sampleBytes(swing), 0, 2048, 4095, 1.7e308)},
        {"RealSamplesNearTheLargestDouble",
         make(5, sampleBytes(std::vector<double>{0.5, -0.9, 0.99, 1, -1}), -1, 0, 1, 1.7e308)},
        {"Int64RawsNearTenToTheEighteen",
         make(0x14,
              sampleBytes(std::vector<std::int64_t>{1'000'000'000'000'000'000,
                                                    -999'999'999'999'999'999, 123456789, 0}),
              int64Min, 0, int64Max, 1e300)},
        {"EightBitsOfTinyBounds",
         make(0x11, sampleBytes(std::vector<std::uint8_t>{0, 255, 1, 128, 200}), 0, 128, 255,
              1e-300)},
        {"RealSamplesOfSubnormalValues",
         make(4, sampleBytes(std::vector<float>{0.5F, -0.25F, 1}), -1, 0, 1, 1e-310)},
        {"UsualValuesAfterHugeOnes",
         [&] {
             // One block of huge values, then one of usual ones: the sums change unit.
             std::vector<double> raw(4096, 1e300);
             // With a bound of 1e5 the two halves become 1e305 and 100. The first 4096 values
             // alone add up to about 4.1e308, so even their plain sum does not fit a double,
             // although the mean of all of them does.
             raw.insert(raw.end(), 4096, 1e-3);
             return make(5, sampleBytes(raw), -1, 0, 1, 1e5);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> values(c.m.sampleCount);
        c.m.values(0, values);
        // The reference in the wider exponent range of long double.
        long double sum = 0, squares = 0;
        for (const double v : values) {
            // The expected figures are only meaningful for finite values, so a case whose scaling
            // overflows stops the test here.
            ASSERT_TRUE(std::isfinite(v));
            sum += v;
            // The cast comes before the multiplication: v * v in double would already be infinite
            // for 1.7e308.
            squares += static_cast<long double>(v) * v;
        }
        const long double n = static_cast<long double>(values.size());
        const double mean = static_cast<double>(sum / n);
        const double rms = static_cast<double>(std::sqrt(squares / n));
        // This checks the reference itself. If long double had no wider range than double, the
        // squares would overflow or vanish, and an rms of 0 would also turn the tolerances below
        // into 0.
        ASSERT_TRUE(std::isfinite(mean) && std::isfinite(rms) && rms > 0);
        for (const ChannelSummary& summary : {summariseChannel(c.m), summariseValues(c.m)}) {
            // The figures are optionals, so all four have to be present before they are
            // dereferenced below.
            ASSERT_TRUE(summary.min && summary.max && summary.mean && summary.rms);
            EXPECT_EQ(*summary.min, *std::min_element(values.begin(), values.end()));
            EXPECT_EQ(*summary.max, *std::max_element(values.begin(), values.end()));
            // The tolerance is scaled by the rms, not by the mean: where positive and negative
            // values cancel, the mean is tiny beside the rounding error of the terms it was summed
            // from.
            EXPECT_NEAR(*summary.mean, mean, 1e-12 * rms);
            EXPECT_NEAR(*summary.rms, rms, 1e-12 * rms);
        }
    }
}

// A stored number whose value lies beyond any double has no figures and no
// value: the file is skipped (or refused) with the file and the channel
// named, never summarised or exported with "inf" or "nan".
TEST_F(MeasurementTest, SummaryNamesAChannelWhoseValuesNoDoubleHolds) {
    // 16-bit samples above the raw max of 12 bits, at bounds near the largest double.
    StoredChannel beyondRaw = twelveBitChannel();
    beyondRaw.number = 2;
    // Raw 65535 is 16 times the 12-bit maximum of 4095, which stands for 1.7e308, so its value
    // lies well past the largest double, while raw 2048 stays within range.
    beyondRaw.samples = sampleBytes(std::vector<std::uint16_t>{2048, 65535});
    beyondRaw.valueMin = -1.7e308;
    beyondRaw.valueMax = 1.7e308;
    // 1e300 scaled by 1e300 would be 1e600. Samples are numbered from 0, so the second one is
    // "sample 1" in the message.
    StoredChannel beyondRange =
        realChannel(2, 512, sampleBytes(std::vector<double>{0.5, 1e300}), 1e300, 0);
    const struct {
        StoredChannel channel;
        std::string fault;
    } cases[] = {
        {beyondRaw, "channel 2: the value of raw 65535 lies beyond what a double holds"},
        {beyondRange, "channel 2: the value of sample 1 lies beyond what a double holds"},
    };
    // The export names the sample in both cases, where the summary names the raw number for the
    // 16-bit channel. Both offending samples stand second, so one text fits both.
    const std::string exportFault = "channel 2: the value of sample 1 lies beyond what a double";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // The good channel 1 does not save the file: a single value out of range in channel 2
        // leaves the whole measurement out.
        const std::string file = measured({eightBitChannel(), c.channel}, "beyond.lsf");
        const Result result = run({"summary", "--csv", file});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err.starts_with("lsf: " + file + ": " + c.fault)) << result.err;
        EXPECT_EQ(result.out.find("inf"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("nan"), std::string::npos) << result.out;
        // The export writes no such value either.
        expectOneFault(run({"export", file}), file + ": " + exportFault);
    }
}

// Accepts a full date, "T", a time, an optional fraction of one to nine digits and an offset, and
// nothing before or after. The result is UTC: 01:00:00.5+0100 on 1970-01-01 gives 500'000'000 ns
// and an offset of 60 minutes. Impossible dates, hour 24, a bare point, ten digits, a missing
// offset and a trailing blank are refused.
TEST(MeasurementTimeText, ParsesTheLoggersTimesOnly) {
    const struct {
        const char* text;
        // No value means that the text has to be refused; offsetMinutes is then not looked at.
        std::optional<std::int64_t> utcNanoseconds;
        int offsetMinutes;
    } cases[] = {
        {"1970-01-01T00:00:00+0000", 0, 0},
        {"1970-01-01T01:00:00.5+0100", 500'000'000, 60},
        {"1969-12-31T23:00:00.000000001-0100", 1, -60},
        {"2024-02-29T12:30:15.041275613+0530", 1709190015041275613LL, 330},
        {"2023-02-29T12:30:15+0000", std::nullopt, 0},
        {"2024-13-01T00:00:00+0000", std::nullopt, 0},
        {"2024-01-01T24:00:00+0000", std::nullopt, 0},
        {"2024-01-01T00:00:00.0123456789+0000", std::nullopt, 0},
        {"2024-01-01T00:00:00.+0000", std::nullopt, 0},
        {"2024-01-01T00:00:00", std::nullopt, 0},
        {"2024-01-01T00:00:00+0000 ", std::nullopt, 0},
        {"2024-01-01 00:00:00+0000", std::nullopt, 0},
        {"2024-1-01T00:00:00+0000", std::nullopt, 0},
        // The ends of what a signed 64-bit count of nanoseconds holds, in any offset.
        {"1677-09-21T00:12:43.145224192+0000", std::numeric_limits<std::int64_t>::min(), 0},
        {"1677-09-20T23:12:43.145224192-0100", std::numeric_limits<std::int64_t>::min(), -60},
        {"1677-09-21T00:12:43.145224191+0000", std::nullopt, 0},
        {"2262-04-11T23:47:16.854775807+0000", std::numeric_limits<std::int64_t>::max(), 0},
        {"2262-04-12T01:47:16.854775807+0200", std::numeric_limits<std::int64_t>::max(), 120},
        {"2262-04-11T23:47:16.854775808+0000", std::nullopt, 0},
        {"0000-01-01T00:00:00+0000", std::nullopt, 0},
        {"9999-12-31T23:59:59.999999999-2359", std::nullopt, 0},
        {"1678-01-01T00:00:00+0000", -9214560000000000000LL, 0},
    };
    // The limits apply after the offset is taken off: 2262-04-12T01:47:16.854775807+0200 is the
    // last nanosecond that fits. At the lower end the whole seconds, -9223372037, do not fit as
    // nanoseconds on their own; only with the fraction of 0.145224192 s added do they reach the
    // int64 minimum.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto time = parseMeasurementTime(c.text);
        // An ASSERT, since the lines below dereference both optionals on the strength of this one
        // comparison.
        ASSERT_EQ(time.has_value(), c.utcNanoseconds.has_value());
        if (time) {
            EXPECT_EQ(time->utcNanoseconds, *c.utcNanoseconds);
            EXPECT_EQ(time->offsetMinutes, c.offsetMinutes);
        }
    }
}

// Times as far apart as a 64-bit count of nanoseconds allows give their
// span, which needs more than 64 bits; times beyond it are skipped like
// damaged files, never summarised with a wrapped time.
TEST_F(MeasurementTest, SummarySpansTheWholeRangeOfTimesAndRefusesTimesBeyondIt) {
    fs::create_directories(path("far"));
    const std::string early =
        measured({eightBitChannel()}, "far/early.lsf", "1678-01-01T00:00:00.000000000+0000");
    const std::string late =
        measured({eightBitChannel()}, "far/late.lsf", "2262-01-01T00:00:00.000000000+0000");
    // 1600 lies well before the lower limit of 1677. The other refused time, midnight of
    // 2262-04-12, is less than 13 minutes past the upper one, at 23:47:16 on the day before.
    const std::string before =
        measured({eightBitChannel()}, "far/before.lsf", "1600-01-01T00:00:00.000000000+0000");
    const std::string after =
        measured({eightBitChannel()}, "far/after.lsf", "2262-04-12T00:00:00.000000000+0000");

    const Result text = run({"summary", path("far")});
    EXPECT_EQ(text.status, 1);
    for (const std::string& file : {before, after}) {
        EXPECT_NE(text.err.find("lsf: " + file + ": the measurement time '"), std::string::npos)
            << text.err;
    }
    EXPECT_NE(text.err.find("' lies outside 1677-09-21 to 2262-04-11 (UTC), the times that a "
                            "64-bit count of nanoseconds holds; skipped"),
              std::string::npos)
        << text.err;
    const std::vector<std::string> out = lines(text.out);
    ASSERT_EQ(out.size(), 4U) << text.out;
    EXPECT_TRUE(out[1].ends_with(early)) << out[1];
    EXPECT_TRUE(out[2].ends_with(late)) << out[2];
    // 213301 days: 1.8e19 ns.
    EXPECT_EQ(out[3], "2 files (2 skipped, see the messages above), from "
                      "1678-01-01T00:00:00.000000000+0000 to 2262-01-01T00:00:00.000000000+0000, "
                      "span 213301 d 00 h 00 min, largest gap 213301 d 00 h 00 min (from "
                      "1678-01-01T00:00:00.000000000+0000 to 2262-01-01T00:00:00.000000000+0000)");
    const Json closing = Json::parse(run({"summary", "--json", path("far")}).out).at("summary");
    // Each time fits 64 bits, about -9.21e18 and 9.21e18 ns, but their difference of 213301 *
    // 86400 = 18429206400 s does not fit a signed 64-bit count of nanoseconds.
    EXPECT_DOUBLE_EQ(closing.at("span_s").get<double>(), 213301.0 * 86400);

    // The trend has to cope with the same span. It is given the two good files by name, as the
    // directory also holds the two that are refused.
    const Result trend = run({"trend", early, late, "-o", path("far.svg")});
    EXPECT_EQ(trend.status, 0) << trend.err;
}

// Below a minute the text has milliseconds, below an hour minutes and tenths, below a day whole
// seconds, and from there on days, hours and minutes. Digits beyond that are cut off, not rounded:
// 3599.99 s reads "59 min 59.9 s", where rounding would give 60.0 seconds.
TEST(DurationText, ChoosesItsUnitsByLength) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.000 s"},
        {250'000'000, "0.250 s"},
        {59'960'000'000, "59.960 s"},
        {60'000'000'000, "1 min 00.0 s"},
        {302'340'000'000, "5 min 02.3 s"},
        {3'599'990'000'000, "59 min 59.9 s"},
        {11'110'000'000'000, "3 h 05 min 10 s"},
        {184'200'000'000'000, "2 d 03 h 10 min"},
    };
    for (const auto& [nanoseconds, text] : cases) {
        EXPECT_EQ(durationText(nanoseconds), text);
    }
}

} // namespace
