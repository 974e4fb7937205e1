#include "measurement_fixture.h"

#include <fmt/format.h>
#include <fstream>
#include <sstream>

namespace {

using namespace quellrec::tools::lsf;

} // namespace

TEST_F(MeasurementTest, ExportScalesEveryChannelAndTimesFromTheTrigger) {
    const std::string file = measured({eightBitChannel(), twelveBitChannel()});
    const std::string before = fileBytes(file);
    const Result result = run({"export", file});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // 1000 Hz and a quarter of 4 samples before the trigger: the second
    // sample is the trigger point.
    EXPECT_EQ(result.out, "time_s,ch1_V,ch2_V\n"
                          "-0.001,-1,0\n"
                          "0,0,1.9990234375\n"
                          "0.001,0.9921875,-2\n"
                          "0.002,-0.5,1\n");
    EXPECT_EQ(fileBytes(file), before) << "export must not change the file";
}

TEST_F(MeasurementTest, ExportOfOneChannel) {
    const std::string file = measured({eightBitChannel(), twelveBitChannel()});
    const Result result = run({"export", file, "--channel", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "time_s,ch2_V\n-0.001,0\n0,1.9990234375\n0.001,-2\n0.002,1\n");
    EXPECT_EQ(run({"export", file, "--channel=1"}).out,
              "time_s,ch1_V\n-0.001,-1\n0,0\n0.001,0.9921875\n0.002,-0.5\n");
}

// Real samples hold value / range between raw -1 and 1; records of other
// lengths and trigger points line up at the trigger, with empty cells where
// a record does not reach.
TEST_F(MeasurementTest, ExportAlignsRecordsAtTheTrigger) {
    const StoredChannel real =
        realChannel(3, 256, sampleBytes(std::vector<float>{0.5F, -0.25F}), 4, 0);
    const StoredChannel wide =
        realChannel(4, 512, sampleBytes(std::vector<double>{-1, 0, 1, 0.125, 0.5, 0}), 0.5, 0.5);
    const Result result = run({"export", measured({eightBitChannel(), real, wide})});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "time_s,ch1_V,ch3_V,ch4_V\n"
                          "-0.003,,,-0.5\n"
                          "-0.002,,,0\n"
                          "-0.001,-1,,0.5\n"
                          "0,0,2,0.0625\n"
                          "0.001,0.9921875,-1,0.25\n"
                          "0.002,-0.5,,0\n");
}

TEST_F(MeasurementTest, ExportRefusesChannelsWithoutCommonRows) {
    StoredChannel fast = twelveBitChannel();
    fast.sampleRate = 2000;
    const std::string file = measured({eightBitChannel(), fast});
    expectOneFault(run({"export", file}),
                   "channel 1 is sampled at 1000 Hz and channel 2 at 2000 Hz");
    const Result one = run({"export", file, "--channel", "2"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(one.out.starts_with("time_s,ch2_V\n-0.0005,0\n0,")) << one.out;

    // Two samples from the trigger on, and two long after it.
    StoredChannel early = eightBitChannel();
    early.samples = {1, 2};
    early.preSampleRatio = 0;
    StoredChannel late = twelveBitChannel();
    late.samples = sampleBytes(std::vector<std::uint16_t>{1, 2});
    late.preSampleRatio = -100;
    const std::string apart = measured({early, late}, "apart.lsf");
    expectOneFault(run({"export", apart}), "the records of the channels lie apart in time");
    EXPECT_EQ(run({"export", apart, "--channel", "2"}).out,
              "time_s,ch2_V\n0.2,-1.9990234375\n0.201,-1.998046875\n");
}

// A record of no samples has a column but no rows: it neither widens nor
// splits the rows of the others.
TEST_F(MeasurementTest, ExportOfRecordsWithoutSamples) {
    // Two samples 6 ms after the trigger.
    StoredChannel late = eightBitChannel();
    late.samples = {1, 2};
    late.preSampleRatio = -3;
    StoredChannel empty = twelveBitChannel();
    empty.samples.clear();
    const std::string file = measured({late, empty});
    const Result both = run({"export", file});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, "time_s,ch1_V,ch2_V\n0.006,-0.9921875,\n0.007,-0.984375,\n");
    const Result alone = run({"export", file, "--channel", "2"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, "time_s,ch2_V\n");
}

// Rows run over the union of the records; a gap anywhere in it, between any
// of the channels, would be rows of empty cells only and is refused.
TEST_F(MeasurementTest, ExportRefusesAGapBetweenAnyRecords) {
    // Records of 8-bit samples at 1000 Hz as (samples, pre-sample ratio): 4
    // samples at ratio -1.5 lie 6 to 9 ms after the trigger.
    struct Record {
        std::size_t samples;
        double ratio;
    };
    const struct {
        const char* name;
        std::vector<Record> records;
        std::size_t rows; // 0: refused
    } cases[] = {
        {"two overlap, one far off", {{4, 0}, {4, 0}, {2, -3}}, 0},
        {"one apart, two together", {{4, 0}, {4, -1.5}, {2, -3}}, 0},
        {"four, the last apart", {{4, 0}, {4, -1}, {4, -2}, {1, -13}}, 0},
        {"each touching the next", {{4, 0}, {4, -1}, {4, -2}}, 12},
        {"the third bridging the gap", {{4, 0}, {4, -1.5}, {6, -1.0 / 3}}, 10},
        {"one within another", {{8, 0}, {2, -1}, {4, -1}}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StoredChannel> channels;
        for (const Record& r : c.records) {
            StoredChannel channel = eightBitChannel();
            channel.number = static_cast<std::uint32_t>(channels.size() + 1);
            channel.samples.assign(r.samples, 200);
            channel.preSampleRatio = r.ratio;
            channels.push_back(channel);
        }
        const Result result = run({"export", measured(channels, "records.lsf")});
        if (c.rows == 0) {
            expectOneFault(result, "the records of the channels lie apart in time");
            continue;
        }
        ASSERT_EQ(result.status, 0) << result.err;
        std::istringstream lines(result.out);
        std::string line;
        std::getline(lines, line);
        std::size_t rows = 0;
        while (std::getline(lines, line)) {
            ++rows;
            EXPECT_NE(line.find(",0.5625"), std::string::npos) << "a row without a value: " << line;
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_TRUE(result.out.find("\n0,") != std::string::npos) << "the first row is at 0 s";
    }
}

// The scale is two lines that meet at (raw zero, 0): through (raw min,
// lowest) below it and through (raw max, highest) above, so a zero off the
// middle of the raw range, or bounds of different size, still give 0 there.
TEST_F(MeasurementTest, ExportScalesEachSideOfRawZero) {
    StoredChannel offMiddle = eightBitChannel();
    offMiddle.samples = {0, 32, 64, 96, 192};
    offMiddle.rawMin = 0;
    offMiddle.rawZero = 64;
    offMiddle.rawMax = 192;
    offMiddle.valueMin = -1;
    offMiddle.valueMax = 4;
    StoredChannel narrow = twelveBitChannel();
    narrow.samples = sampleBytes(std::vector<std::uint16_t>{1036, 1068, 1100, 1228, 1356});
    narrow.rawMin = 1036;
    narrow.rawZero = 1100;
    narrow.rawMax = 1356;
    narrow.valueMin = -1;
    narrow.valueMax = 2;
    StoredChannel real =
        realChannel(1, 256, sampleBytes(std::vector<float>{-1, -0.5F, 0, 0.5F, 1}), 2, 0.25);
    real.valueMax = 4;
    const std::pair<StoredChannel, const char*> cases[] = {
        {offMiddle, "-1,-0.5,0,1,4"},
        {narrow, "-1,-0.5,0,1,2"},
        {real, "-2,-1,0,2,4"},
    };
    for (const auto& [channel, values] : cases) {
        SCOPED_TRACE(values);
        const Result result = run({"export", measured({channel})});
        ASSERT_EQ(result.status, 0) << result.err;
        std::istringstream lines(result.out);
        std::string line;
        std::getline(lines, line);
        std::vector<std::string> column;
        while (std::getline(lines, line)) {
            column.push_back(line.substr(line.find(',') + 1));
        }
        EXPECT_EQ(fmt::format("{}", fmt::join(column, ",")), values);
    }
}

// A channel disabled on the instrument keeps an earlier measurement, which is
// not the file's: its column stays, empty, and it takes no part in the rows.
// Asked for alone, or when no channel was measured with the file, it is
// refused with both times.
TEST_F(MeasurementTest, ExportLeavesAChannelNotMeasuredWithTheFileEmpty) {
    constexpr const char* earlier = "2026-12-31T04:59:59.000000000+0000";
    StoredChannel stale = twelveBitChannel();
    stale.channelTime = earlier;
    // A longer record that would otherwise add rows of its own.
    stale.samples = sampleBytes(std::vector<std::uint16_t>(40, 3000));
    const std::string file = measured({eightBitChannel(), stale});
    const Result result = run({"export", file});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "time_s,ch1_V,ch2_V\n"
                          "-0.001,-1,\n"
                          "0,0,\n"
                          "0.001,0.9921875,\n"
                          "0.002,-0.5,\n");

    const std::string notMeasured = std::string("channel 2 was not measured with this file (at ") +
                                    measuredAt + "): it holds an earlier measurement, of " +
                                    earlier;
    expectOneFault(run({"export", file, "--channel", "2"}), file + ": " + notMeasured);
    StoredChannel staleToo = eightBitChannel();
    staleToo.channelTime = earlier;
    const std::string none = measured({staleToo, stale}, "none.lsf");
    expectOneFault(run({"export", none}),
                   none + ": none of its channels was measured with this file");
    const Result many = run({"export", "-o", path("csv"), none});
    EXPECT_EQ(many.status, 1);
    EXPECT_NE(many.err.find("none of its channels was measured with this file"), std::string::npos)
        << many.err;
}
