/*
 * Runs the plot command on measurement files made from synthetic channels and checks the SVG
 * picture it writes. The path is the same in nearly all plot tests: build channels, store them
 * with the fixture, run the command, then parse the picture into a list of elements and look these
 * up by name, id or enclosing group. The lookups return pointers into that list, so it has to
 * outlive them. Coordinates are those of SVG, where y grows downwards. The last two tests call the
 * file name and axis tick functions directly, without a picture.
 */
#include "measurement_fixture.h"
#include "svg_check.h"

#include "tools/lsf/files/measurement.h"
#include "tools/lsf/plot/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace {

using namespace quellrec::tools::lsf;

// The channel number also sets the frequency, so channels of one file differ in shape: channel 1
// takes about 126 samples for a period (2π / 0.05), channel 2 about 63. A count of 0 gives a
// channel without samples.
StoredChannel sineChannel(std::uint32_t number, std::size_t count) {
    StoredChannel c;
    c.number = number;
    std::vector<std::uint8_t> raw(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The bytes swing by 100 around the middle value 128, so they stay within 28 to 228 and
        // the cast never wraps.
        raw[i] = static_cast<std::uint8_t>(128 + std::lround(100 * std::sin(i * 0.05 * number)));
    }
    c.samples = raw;
    // Byte 255 lies 127 steps above the middle byte 128, so with steps of 1/128 the upper bound is
    // 127/128 and not 1.
    c.valueMax = 1 - 1.0 / 128;
    return c;
}

} // namespace

// The two channels share one value axis here. The title has to carry both the time of the
// measurement and the serial number, which plot takes from the file's name.
TEST_F(MeasurementTest, PlotShowsEveryChannelWithTimeAndSerial) {
    const std::string built = measured({sineChannel(1, 400), sineChannel(2, 400)});
    // The logger's name for a measurement of the instrument 12345.
    const std::string stored = path("2026-12-31T05-00-00-000000001+0000_12345.lsf");
    // Only the name changes, not the content: under a name of another form the title says that the
    // serial number is unknown, as the next test shows.
    std::filesystem::copy_file(built, stored);
    const Result result = run({"plot", stored, "-o", path("plot.svg")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("wrote " + path("plot.svg"))) << result.out;

    const std::vector<Element> svg = parseSvg(fileBytes(path("plot.svg")));
    ASSERT_FALSE(svg.empty());
    EXPECT_EQ(svg.front().name, "svg");
    EXPECT_EQ(svg.front().attributes.at("xmlns"), "http://www.w3.org/2000/svg");
    const std::vector<const Element*> titles = named(svg, "title");
    // Stops the test here if there is no title, since the next lines index the list.
    ASSERT_EQ(titles.size(), 1U);
    EXPECT_NE(titles[0]->text.find(measuredAt), std::string::npos) << titles[0]->text;
    EXPECT_NE(titles[0]->text.find("serial number 12345"), std::string::npos) << titles[0]->text;

    std::vector<std::string> texts;
    for (const Element* t : named(svg, "text")) {
        texts.push_back(t->text);
    }
    // Each text must match as a whole, so "0" is not satisfied by the zeros in "800". The sine
    // peaks at 100 of 128 steps, about 781 mV of 1 V, which is why the axis is in mV and has
    // numbers at 800 on both sides.
    for (const char* shown : {"channel 1", "channel 2", "time from the trigger point (ms)",
                              "value (mV)", "0", "-800", "800", "trigger"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end()) << shown;
    }
    const std::vector<const Element*> lines = named(svg, "polyline");
    ASSERT_EQ(lines.size(), 2U);
    // The lines must come in the order of the channels; later tests also pair lines and panels by
    // their index.
    EXPECT_EQ(lines[0]->attributes.at("data-channel"), "1");
    EXPECT_EQ(lines[1]->attributes.at("data-channel"), "2");
    EXPECT_NE(lines[0]->attributes.at("stroke"), lines[1]->attributes.at("stroke"));
    // Few samples: one point each, from the left edge of the plot to the right.
    const auto line = points(*lines[0]);
    ASSERT_EQ(line.size(), 400U);
    EXPECT_LT(line.front().first, line.back().first);
}

// The name "renamed.lsf" holds no serial number, so the title has to say so rather than leave it
// out. The flat signal also makes plot cope with a value range of zero height.
TEST_F(MeasurementTest, PlotNamesAnUnknownSerialAndTime) {
    std::vector<std::uint8_t> flat(10, 128);
    StoredChannel c;
    c.samples = flat;
    const std::string file = measured({c}, "renamed.lsf");
    ASSERT_EQ(run({"plot", file, "-o", path("plot.svg")}).status, 0);
    const std::vector<Element> svg = parseSvg(fileBytes(path("plot.svg")));
    const std::vector<const Element*> titles = named(svg, "title");
    ASSERT_EQ(titles.size(), 1U);
    EXPECT_NE(titles[0]->text.find("serial number unknown"), std::string::npos) << titles[0]->text;
}

// A long record becomes the lowest and highest value of each pixel column:
// the picture stays small, and a single sample far off still shows.
TEST_F(MeasurementTest, PlotOfLongRecordsKeepsExtremes) {
    StoredChannel c;
    c.samples.assign(200'000, 128);
    // One sample at the top of the byte range among 200,000 at the middle: taking every nth
    // sample, or a mean for each column, would lose or flatten it.
    c.samples[123'457] = 255;
    const std::string file = measured({c, sineChannel(2, 200'000)});
    // Channel 1 is the number a StoredChannel has unless it is set. Choosing it keeps the sine of
    // channel 2 out of the picture, so the size and the single line below are those of the spike's
    // record.
    ASSERT_EQ(run({"plot", file, "-o", path("plot.svg"), "--channel", "1"}).status, 0);
    const std::string text = fileBytes(path("plot.svg"));
    // That is a fifth of a byte for each sample, which a picture with one point per sample could
    // not meet.
    EXPECT_LT(text.size(), 40'000U);
    const std::vector<Element> svg = parseSvg(text);
    const std::vector<const Element*> lines = named(svg, "polyline");
    ASSERT_EQ(lines.size(), 1U);
    const auto line = points(*lines[0]);
    // The frame is 710 wide, from x 90 to 800, so two points for each pixel column make about
    // 1420.
    EXPECT_LT(line.size(), 2000U);
    // Ordered by y, the minimum is the point highest in the picture, hence the names. Without the
    // spike all points would lie at one height and the difference would be 0.
    const auto [top, bottom] = std::minmax_element(
        line.begin(), line.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_GT(bottom->second - top->second, 100) << "the single high sample is lost";
}

// A "DATA" chunk of no samples is a record without a time: plotting only
// such records would draw an empty frame, so it is refused.
TEST_F(MeasurementTest, PlotRefusesRecordsWithoutSamples) {
    // A StoredChannel has no samples until some are assigned, so setting nothing is enough for an
    // empty record.
    StoredChannel empty;
    StoredChannel secondEmpty;
    secondEmpty.number = 2;
    const std::string one = measured({empty}, "one.lsf");
    const std::string two = measured({empty, secondEmpty}, "two.lsf");
    // This file does hold samples, in channel 1. It is refused only because the case below chooses
    // channel 2, and the message then names that channel.
    const std::string mixed = measured({sineChannel(1, 10), secondEmpty}, "mixed.lsf");
    const struct {
        std::vector<std::string> args;
        std::string fragment;
    } cases[] = {
        {{one}, one + ": no channel holds any sample, so there is nothing to plot"},
        {{two}, two + ": no channel holds any sample, so there is nothing to plot"},
        {{mixed, "--channel", "2"},
         mixed + ": channel 2 holds no samples, so there is nothing to plot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fragment);
        std::vector<std::string> args{"plot", "-o", path("plot.svg")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        expectOneFault(run(args), c.fragment);
        // A refused plot must leave no output behind, not even an empty file. As all cases use the
        // same path, a file left by one would also fail those after it.
        EXPECT_FALSE(std::filesystem::exists(path("plot.svg")));
    }
}

// Beside a record of no samples, the time axis is that of the records that
// have samples, and the legend says which channel has none.
TEST_F(MeasurementTest, PlotTimeAxisSpansTheSamplesOnly) {
    // 400 samples at 1000 Hz from 0.4 s after the trigger on.
    StoredChannel late = sineChannel(1, 400);
    // A ratio of -1 starts the record one whole length after the trigger: 400 samples at 1000 Hz
    // last 0.4 s, so they run from 0.4 s to about 0.8 s.
    late.preSampleRatio = -1;
    StoredChannel empty;
    empty.number = 2;
    ASSERT_EQ(run({"plot", measured({late, empty}), "-o", path("plot.svg")}).status, 0);
    const std::vector<Element> svg = parseSvg(fileBytes(path("plot.svg")));
    const std::vector<const Element*> lines = named(svg, "polyline");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0]->attributes.at("data-channel"), "1");
    const auto line = points(*lines[0]);
    ASSERT_EQ(line.size(), 400U);
    // The frame runs from x 90 to 800.
    EXPECT_LT(line.front().first, 100);
    // The line must span almost the whole frame. If the axis also took in the trigger at 0 s, the
    // line would start near the middle, at about x 445.
    EXPECT_GT(line.back().first, 780);
    std::vector<std::string> texts;
    for (const Element* t : named(svg, "text")) {
        texts.push_back(t->text);
    }
    const auto legend = std::find(texts.begin(), texts.end(), "channel 2");
    ASSERT_NE(legend, texts.end());
    // The note is read from the text right after the channel's name, so there has to be one before
    // legend[1] may be used.
    ASSERT_NE(legend + 1, texts.end());
    EXPECT_EQ(legend[1], "(no samples)");
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "trigger"), texts.end())
        << "the trigger point lies outside the record";
}

// A line through one point is invisible, and through a few it hides where
// the samples are: short records get a dot at each sample as well.
TEST_F(MeasurementTest, PlotMarksTheSamplesOfShortRecords) {
    // The limit lies between 50 samples, which still get their dots, and 51, which get none. A
    // single sample is the extreme case, with neither a time span nor a value span to scale by.
    const struct {
        std::size_t samples;
        std::size_t dots;
    } cases[] = {{1, 1}, {2, 2}, {50, 50}, {51, 0}, {400, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        const StoredChannel channel = sineChannel(3, c.samples);
        ASSERT_EQ(run({"plot", measured({channel}), "-o", path("plot.svg")}).status, 0);
        const std::vector<Element> svg = parseSvg(fileBytes(path("plot.svg")));
        const std::vector<const Element*> lines = named(svg, "polyline");
        ASSERT_EQ(lines.size(), 1U);
        const auto line = points(*lines[0]);
        const std::vector<const Element*> dots = named(svg, "circle");
        ASSERT_EQ(dots.size(), c.dots);
        // Records above the limit have no dots and skip this loop. For the others, dot i must
        // belong to point i of the line, so both have to be in sample order.
        for (std::size_t i = 0; i < dots.size(); ++i) {
            const auto& dot = dots[i]->attributes;
            EXPECT_EQ(dot.at("data-channel"), "3");
            EXPECT_EQ(dot.at("fill"), lines[0]->attributes.at("stroke"));
            EXPECT_GE(std::stod(dot.at("r")), 3);
            // The tolerance leaves room for coordinates rounded when they are written as text.
            EXPECT_NEAR(std::stod(dot.at("cx")), line[i].first, 0.05);
            EXPECT_NEAR(std::stod(dot.at("cy")), line[i].second, 0.05);
            // Within the frame, x 90 to 800 and y 72 to 470.
            EXPECT_GE(line[i].first, 90);
            EXPECT_LE(line[i].first, 800);
            // The first and last samples may lie on the left and right edges, but in height a dot
            // must keep clear of the frame, even when all samples have the same value.
            EXPECT_GT(line[i].second, 72);
            EXPECT_LT(line[i].second, 470);
        }
    }
}

namespace {

// A sine over `swing` of the channel's full scale (its stored bounds, in volts).
StoredChannel scaledSine(std::uint32_t number, double fullScale, double swing = 1) {
    // Only the number is wanted from sineChannel, so it is asked for no samples. The sine made
    // here has the same frequency whatever the number is.
    StoredChannel c = sineChannel(number, 0);
    std::vector<std::uint8_t> raw(400);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A swing of 0.01 leaves one step either way, bytes 127 to 129: a quiet signal in a wide
        // range. The swing must stay at or below 1.27, as a peak above byte 255 would wrap round
        // in the cast.
        raw[i] = static_cast<std::uint8_t>(128 + std::lround(100 * swing * std::sin(i * 0.05)));
    }
    c.samples = raw;
    c.valueMin = -fullScale;
    // Keeps one byte step at 1/128 of the full scale, so that byte 128 stands for 0. For 12 V the
    // bound is 11.90625 V.
    c.valueMax = fullScale * (1 - 1.0 / 128);
    return c;
}

// Keeps the order of `named` and returns its pointers, so that a result can be compared with an
// entry of another lookup by address.
std::vector<const Element*> inside(const std::vector<Element>& svg, const Element& ancestor,
                                   const std::string& name) {
    std::vector<const Element*> found;
    for (const Element* e : named(svg, name)) {
        if (e->within(ancestor)) {
            found.push_back(e);
        }
    }
    return found;
}

// The class is looked for before it is read, because `at` throws for a group that has none.
std::vector<const Element*> panelsOf(const std::vector<Element>& svg) {
    std::vector<const Element*> panels;
    for (const Element* g : named(svg, "g")) {
        if (g->attributes.count("class") != 0 && g->attributes.at("class") == "panel") {
            panels.push_back(g);
        }
    }
    return panels;
}

// Throws if the attribute is missing or does not start with a number, which fails the test that
// asked for it.
double number(const Element& e, const std::string& attribute) {
    return std::stod(e.attributes.at(attribute));
}

// The frame of a panel (or of the single axis): the unfilled rectangle.
const Element* frameOf(const std::vector<Element>& svg, const Element* panel) {
    // Takes the first rectangle with a stroke, in the whole picture if no panel is given. The
    // result is null if there is none, so callers have to check it before use.
    for (const Element* r : named(svg, "rect")) {
        if (r->attributes.count("stroke") != 0 && (panel == nullptr || r->within(*panel))) {
            return r;
        }
    }
    return nullptr;
}

} // namespace

// Channels share one value axis unless their full scales (the bounds each
// measurement was stored with, not what the signal spans) differ by more
// than ten times; then each gets a panel with its own value axis, grid and
// label in its unit, under one title and over one time axis.
TEST_F(MeasurementTest, PlotGivesEachChannelAPanelWhenTheirRangesDifferTenfold) {
    StoredChannel empty;
    empty.number = 3;
    // At 0.01 V these bounds are 100 times smaller than the 1 V of the channels beside it, so the
    // case of equal ranges would get panels if a record without samples counted.
    empty.valueMin = -0.01;
    empty.valueMax = 0.01;
    // Whether there are panels depends on the full scales: 2 V and 0.2 V are exactly ten times
    // apart and still share an axis, 12 V and 0.1 V do not. The unit follows what the signal
    // reaches: a full scale of 2 V peaks at about 1.56 V and is shown in V, one of 1 V at about
    // 0.78 V and is shown in mV. With 12 V and a swing of 0.01 the peak is about 94 mV, hence mV
    // beside a wide range.
    const struct {
        const char* what;
        std::vector<StoredChannel> channels;
        std::vector<std::string> options;
        // The value axes' labels, top to bottom; one "value (...)" for the single axis.
        std::vector<std::string> labels;
    } cases[] = {
        {"equal ranges", {scaledSine(1, 1), scaledSine(2, 1)}, {}, {"value (mV)"}},
        {"exactly ten times", {scaledSine(1, 2), scaledSine(2, 0.2)}, {}, {"value (V)"}},
        {"the same range, a quiet signal",
         {scaledSine(1, 1), scaledSine(2, 1, 0.01)},
         {},
         {"value (mV)"}},
        {"a record without samples does not count",
         {scaledSine(1, 1), scaledSine(2, 1), empty},
         {},
         {"value (mV)"}},
        {"more than ten times",
         {scaledSine(1, 12), scaledSine(2, 0.1)},
         {},
         {"channel 1 (V)", "channel 2 (mV)"}},
        {"more than ten times, beside a record without samples",
         {scaledSine(1, 12), scaledSine(2, 0.1), empty},
         {},
         {"channel 1 (V)", "channel 2 (mV)"}},
        {"different ranges, signals of a size",
         {scaledSine(1, 12, 0.01), scaledSine(2, 0.1)},
         {},
         {"channel 1 (mV)", "channel 2 (mV)"}},
        {"three channels, one far apart",
         {scaledSine(1, 1), scaledSine(2, 0.5), scaledSine(4, 1e-5)},
         {},
         {"channel 1 (mV)", "channel 2 (mV)", "channel 4 (µV)"}},
        {"one channel of a file with panels",
         {scaledSine(1, 12), scaledSine(2, 0.1)},
         {"--channel", "2"},
         {"value (mV)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"plot", measured(c.channels), "-o", path("plot.svg")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run(args).status, 0);
        const std::vector<Element> svg = parseSvg(fileBytes(path("plot.svg")));
        ASSERT_FALSE(svg.empty());
        // Each id may occur only once, or the lookups by id below could not tell which element
        // they got.
        std::map<std::string, int> ids;
        for (const Element& e : svg) {
            if (e.attributes.count("id") != 0) {
                EXPECT_EQ(++ids[e.attributes.at("id")], 1) << "id twice: " << e.attributes.at("id");
            }
        }
        EXPECT_EQ(named(svg, "title").size(), 1U);
        ASSERT_NE(byId(svg, "heading"), nullptr);
        const Element* timeAxis = byId(svg, "time-axis");
        ASSERT_NE(timeAxis, nullptr);
        const std::vector<const Element*> lines = named(svg, "polyline");
        std::vector<std::string> labels;
        for (const Element* t : named(svg, "text")) {
            // The labels of the value axes are the only texts expected to carry a transform.
            // Comparing the whole list also fails on a label for a channel that should have no
            // axis.
            if (t->attributes.count("transform") != 0) {
                labels.push_back(t->text);
            }
        }
        EXPECT_EQ(labels, c.labels);
        // A record without samples has no panel but stays in the legend.
        const Element* legend = byId(svg, "legend");
        ASSERT_NE(legend, nullptr);
        const std::vector<const Element*> legendTexts = inside(svg, *legend, "text");
        // Counted over all channels of the file, not just the plotted ones. That holds because no
        // case combines an empty record with the --channel option.
        const bool someEmpty =
            std::any_of(c.channels.begin(), c.channels.end(),
                        [](const StoredChannel& s) { return s.samples.empty(); });
        EXPECT_EQ(std::any_of(legendTexts.begin(), legendTexts.end(),
                              [](const Element* t) { return t->text == "(no samples)"; }),
                  someEmpty);
        const std::vector<const Element*> panels = panelsOf(svg);
        // The number of expected labels tells the layout: one label means the single axis, more
        // mean a panel for each label.
        if (c.labels.size() == 1) {
            // The single axis, as it always was.
            EXPECT_TRUE(panels.empty());
            EXPECT_EQ(svg.front().attributes.at("height"), "540");
            const Element* frame = frameOf(svg, nullptr);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->attributes.at("y"), "72");
            // With the top at 72 this puts the bottom of the frame at 470, the bounds that the
            // dots of short records are checked against.
            EXPECT_EQ(frame->attributes.at("height"), "398");
            const Element* waveforms = byId(svg, "waveforms");
            ASSERT_NE(waveforms, nullptr);
            EXPECT_EQ(inside(svg, *waveforms, "polyline").size(), lines.size());
            EXPECT_NE(byId(svg, "value-axis"), nullptr);
            continue;
        }
        ASSERT_EQ(panels.size(), c.labels.size());
        // Each panel has one line, and a channel without samples adds neither, so the indices of
        // panels, lines and labels agree in the loop below.
        ASSERT_EQ(lines.size(), panels.size());
        EXPECT_FALSE(timeAxis->within(*panels[0]));
        // Holds the bottom edge of the panel before, so that each frame has to start below it.
        // After the loop it is the bottom of the lowest panel.
        double above = 0;
        std::vector<std::string> gridTimes;
        for (std::size_t i = 0; i < panels.size(); ++i) {
            const Element& panel = *panels[i];
            SCOPED_TRACE(panel.attributes.at("id"));
            // One channel, in its own colour, on its own value axis and grid.
            const std::vector<const Element*> own = inside(svg, panel, "polyline");
            ASSERT_EQ(own.size(), 1U);
            EXPECT_EQ(own[0], lines[i]);
            EXPECT_EQ(own[0]->attributes.at("data-channel"), panel.attributes.at("data-channel"));
            const std::vector<const Element*> texts = inside(svg, panel, "text");
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                    [&](const Element* t) { return t->text == c.labels[i]; }));
            // At least two numbers on the value axis, without which no scale could be read. The
            // rotated label and the word at the trigger point do not count.
            EXPECT_GE(std::count_if(texts.begin(), texts.end(),
                                    [](const Element* t) {
                                        return !t->text.empty() && t->text != "trigger" &&
                                               t->attributes.count("transform") == 0;
                                    }),
                      2);
            // Stacked top to bottom without overlapping.
            const Element* frame = frameOf(svg, &panel);
            ASSERT_NE(frame, nullptr);
            const double top = number(*frame, "y");
            const double bottom = top + number(*frame, "height");
            EXPECT_GT(top, above);
            above = bottom;
            // The waveform fills its panel rather than lying flat.
            double low = bottom;
            // Both start at the opposite edge, so that the first point moves them. They compare y
            // coordinates, so `low` ends as the smallest y, which is the highest point in the
            // picture.
            double high = top;
            for (const auto& [x, y] : points(*own[0])) {
                low = std::min(low, y);
                high = std::max(high, y);
            }
            EXPECT_GE(low, top);
            EXPECT_LE(high, bottom);
            // On an axis shared with a channel of a far larger range the line would be nearly
            // flat; on its own axis it must cover more than half the height.
            EXPECT_GT(high - low, 0.5 * (bottom - top));
            // The time grid is the same in every panel: one time axis for all.
            std::string times;
            for (const Element* line : inside(svg, panel, "line")) {
                // Equal x at both ends means a vertical line. Dashed ones are left out, so that
                // only the solid lines of the time grid are gathered.
                if (line->attributes.at("x1") == line->attributes.at("x2") &&
                    line->attributes.count("stroke-dasharray") == 0) {
                    times += line->attributes.at("x1") + " ";
                    EXPECT_EQ(number(*line, "y1"), top);
                    EXPECT_EQ(number(*line, "y2"), bottom);
                }
            }
            EXPECT_FALSE(times.empty());
            gridTimes.push_back(times);
            // The first panel sets the positions, as text, and each later one must repeat them
            // exactly.
            EXPECT_EQ(gridTimes.front(), times);
        }
        // The time axis's numbers lie below the lowest panel.
        for (const Element* t : inside(svg, *timeAxis, "text")) {
            EXPECT_GT(number(*t, "y"), above);
        }
        EXPECT_LT(above, std::stod(svg.front().attributes.at("height")));
    }
}

// Panels keep a readable height: with many channels the picture grows.
TEST_F(MeasurementTest, PlotPanelsOfManyChannelsMakeATallerPicture) {
    std::vector<StoredChannel> channels;
    for (std::uint32_t n = 1; n <= 6; ++n) {
        // The full scales fall from 10 V for channel 1 to 0.0001 V for channel 6. Neighbours are
        // only ten times apart, but the largest and the smallest differ 100,000 times, which gives
        // every channel a panel.
        channels.push_back(scaledSine(n, std::pow(10.0, 2 - static_cast<double>(n))));
    }
    ASSERT_EQ(run({"plot", measured(channels), "-o", path("plot.svg")}).status, 0);
    const std::vector<Element> svg = parseSvg(fileBytes(path("plot.svg")));
    const std::vector<const Element*> panels = panelsOf(svg);
    ASSERT_EQ(panels.size(), 6U);
    const double height = std::stod(svg.front().attributes.at("height"));
    EXPECT_GT(height, 540);
    // The view box has to grow with the height; otherwise the taller picture would be scaled or
    // cut off.
    EXPECT_EQ(svg.front().attributes.at("viewBox"),
              "0 0 960 " + svg.front().attributes.at("height"));
    for (const Element* panel : panels) {
        const Element* frame = frameOf(svg, panel);
        ASSERT_NE(frame, nullptr);
        // Six frames of at least 100 already need 600, more than the 540 of the usual picture.
        EXPECT_GE(number(*frame, "height"), 100);
        // Leaves at least 40 below the lowest frame, where the time axis has its numbers and
        // label.
        EXPECT_LT(number(*frame, "y") + number(*frame, "height"), height - 40);
    }
}

// The first two names have the full form, with any directory in front ignored and an offset of
// either sign. The others miss it in some point: a suffix after ".lsf", no digits or a letter in
// the serial number, no fraction of a second, colons in the time, or no time at all.
TEST(SerialFromFileName, TakesTheLoggersNamesOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-17T09-03-27-041275613+0200_12345.lsf", "12345"},
        {"/data/run 1/2024-05-17T09-03-27-041275613-0130_7.lsf", "7"},
        {"2024-05-17T09-03-27-041275613+0200_12345.lsf.partial", ""},
        {"2024-05-17T09-03-27-041275613+0200_.lsf", ""},
        {"2024-05-17T09-03-27-041275613+0200_12a45.lsf", ""},
        {"2024-05-17T09-03-27+0200_12345.lsf", ""},
        {"2024-05-17T09:03:27.041275613+0200_12345.lsf", ""},
        {"measurement_12345.lsf", ""},
        {"standalone.lsf", ""},
    };
    for (const auto& [name, serial] : cases) {
        EXPECT_EQ(serialFromFileName(name), serial) << name;
    }
}

TEST(AxisTicks, RoundStepsAndTexts) {
    struct Case {
        double low, high;
        // A rough number of ticks, not an exact one: 5 wanted from 0 to 1 gives a step of 0.2 and
        // so six ticks.
        int wanted;
        std::vector<std::string> texts;
    };
    // Ticks are multiples of a round step that lie within the range. From -1234 to 5678 with 4
    // wanted, 6912 / 4 is 1728, which becomes 2000, and -2000 and 6000 fall outside. The texts
    // have the decimals that the step needs, so 0.005 gives "999.990", and zero must not come out
    // as "-0.0". A range of no width has no ticks.
    const Case cases[] = {
        {0, 1, 5, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {-5, 4.999, 10, {"-5", "-4", "-3", "-2", "-1", "0", "1", "2", "3", "4"}},
        {-0.3, 0.3, 6, {"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3"}},
        {-1234, 5678, 4, {"0", "2000", "4000"}},
        {999.99, 1000.01, 4, {"999.990", "999.995", "1000.000", "1000.005", "1000.010"}},
        {7, 7, 4, {}},
    };
    for (const Case& c : cases) {
        const AxisTicks ticks = axisTicks(c.low, c.high, c.wanted);
        std::vector<std::string> texts;
        for (const double v : ticks.values) {
            // The text needs the whole set of ticks and not just the value, since all numbers of
            // an axis have the same count of decimals.
            texts.push_back(tickText(v, ticks));
        }
        EXPECT_EQ(texts, c.texts) << c.low << " to " << c.high;
    }
    // The prefix suits the size of the value: 0.005 reads as 5 milli, 2e-6 as 2 micro. Having a
    // std::string on one side makes the check compare characters.
    EXPECT_EQ(unitScaleFor(0.005).prefix, std::string("m"));
    EXPECT_EQ(unitScaleFor(2e-6).prefix, std::string("µ"));
    EXPECT_EQ(unitScaleFor(3).prefix, std::string(""));
}
