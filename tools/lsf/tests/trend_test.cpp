#include "measurement_fixture.h"
#include "svg_check.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <fstream>

namespace {

using namespace quellrec::tools::lsf;
namespace fs = std::filesystem;

std::string readText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An 8-bit channel of constant raw samples, so that each statistic is known.
StoredChannel level(std::uint32_t number, std::uint8_t raw) {
    StoredChannel c = eightBitChannel();
    c.number = number;
    c.samples = {raw, raw, static_cast<std::uint8_t>(raw + 2)};
    return c;
}

// The logger's file name of a measurement time text.
std::string nameOf(const std::string& at) {
    std::string name = at;
    std::replace(name.begin(), name.end(), ':', '-');
    std::replace(name.begin(), name.end(), '.', '-');
    return name + "_4711.lsf";
}

class TrendTest : public MeasurementTest {
protected:
    // Measurements every 10 s from 05:00:00, the three after `gapAfter` a
    // minute and a half later; channel 1 rising, channel 2 falling.
    void measureNight(std::size_t count, std::size_t gapAfter) {
        fs::create_directories(path("night"));
        for (std::size_t i = 0; i < count; ++i) {
            const int seconds = static_cast<int>(i) * 10 + (i > gapAfter ? 80 : 0);
            const std::string at =
                fmt::format("2026-12-31T05:{:02}:{:02}.000000000+0000", seconds / 60, seconds % 60);
            measured({level(1, static_cast<std::uint8_t>(130 + 4 * i)),
                      level(2, static_cast<std::uint8_t>(120 - 4 * i))},
                     "night/" + nameOf(at), at);
        }
    }
};

std::vector<const Element*> withClass(const std::vector<Element>& svg, const std::string& name,
                                      const std::string& cls) {
    std::vector<const Element*> found;
    for (const Element* e : named(svg, name)) {
        if (e->attributes.count("class") != 0 && e->attributes.at("class") == cls) {
            found.push_back(e);
        }
    }
    return found;
}

TEST_F(TrendTest, OneLinePerChannelBrokenAtTheGapsThatTheCaptionLists) {
    measureNight(7, 3);
    const std::string svg = path("trend.svg");
    const Result result = run({"trend", path("night"), "-o", svg});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("wrote " + svg + " (7 measurements, ")) << result.out;
    const std::vector<Element> elements = parseSvg(readText(svg));

    // Two stretches per channel, of 4 and 3 measurements, oldest first.
    const std::vector<const Element*> lines = withClass(elements, "polyline", "trend");
    ASSERT_EQ(lines.size(), 4U);
    std::map<std::string, std::vector<std::vector<std::pair<double, double>>>> byChannel;
    for (const Element* line : lines) {
        byChannel[line->attributes.at("data-channel")].push_back(points(*line));
    }
    ASSERT_EQ(byChannel.size(), 2U);
    for (const auto& [number, stretches] : byChannel) {
        SCOPED_TRACE("channel " + number);
        ASSERT_EQ(stretches.size(), 2U);
        ASSERT_EQ(stretches[0].size(), 4U);
        ASSERT_EQ(stretches[1].size(), 3U);
        // The time axis runs with the time: 10 s steps, the gap nine of them.
        const double step = stretches[0][1].first - stretches[0][0].first;
        EXPECT_GT(step, 0);
        EXPECT_NEAR(stretches[0][3].first - stretches[0][0].first, 3 * step, 1);
        EXPECT_NEAR(stretches[1][0].first - stretches[0][3].first, 9 * step, 1);
        // Channel 1 rises (smaller y on the picture), channel 2 falls.
        const double rise = stretches[1][2].second - stretches[0][0].second;
        EXPECT_TRUE(number == "1" ? rise < 0 : rise > 0) << rise;
    }

    // The gap is shaded between its two measurements and listed below.
    const std::vector<const Element*> gaps = withClass(elements, "rect", "gap");
    ASSERT_EQ(gaps.size(), 1U);
    EXPECT_EQ(gaps[0]->attributes.at("data-after"), "2026-12-31T05:00:30.000000000+0000");
    const double gapLeft = std::stod(gaps[0]->attributes.at("x"));
    const double gapWidth = std::stod(gaps[0]->attributes.at("width"));
    EXPECT_NEAR(gapLeft, byChannel["1"][0][3].first, 0.2);
    EXPECT_NEAR(gapLeft + gapWidth, byChannel["1"][1][0].first, 0.2);
    const Element* head = byId(elements, "caption-head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->text, "1 gap without stored measurements, longer than 3 × the usual interval "
                          "of 10.000 s (the median):");
    const std::vector<const Element*> items = withClass(elements, "text", "gap-item");
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0]->text, "1. 2026-12-31T05:00:30 to 2026-12-31T05:02:00 (1 min 30.0 s)");

    // Time of day on the axis; the statistic and the serial in the title.
    const Element* axis = byId(elements, "time-axis");
    ASSERT_NE(axis, nullptr);
    bool clock = false;
    for (const Element* text : named(elements, "text")) {
        clock = clock || (text->within(*axis) && text->text == "05:01:00");
    }
    EXPECT_TRUE(clock);
    // One day: no dates under the ticks, and no run is too short to show.
    EXPECT_TRUE(withClass(elements, "text", "date").empty());
    EXPECT_TRUE(withClass(elements, "rect", "run").empty());
    const Element* heading = byId(elements, "heading");
    ASSERT_NE(heading, nullptr);
    EXPECT_NE(heading->text.find("mean"), std::string::npos) << heading->text;
    EXPECT_NE(heading->text.find("4711"), std::string::npos) << heading->text;
}

// Over several days each tick gives the time of day, and the first tick and
// every one that starts another day also the date, in the measurements' local
// time.
TEST_F(TrendTest, TheDaysAreDatedOnTheTimeAxis) {
    fs::create_directories(path("days"));
    using namespace std::chrono;
    // Every 3 hours from 2026-12-30T10:00 to 2027-01-02T04:00 at UTC+01:00.
    const sys_seconds start = sys_days{2026y / 12 / 30} + 9h;
    for (int i = 0; i * 3 <= 66; ++i) {
        const sys_seconds local = start + hours(3 * i) + 1h;
        const std::string at = fmt::format("{:%Y-%m-%dT%H:%M:%S}.000000000+0100", local);
        measured({level(1, static_cast<std::uint8_t>(130 + i))}, "days/" + nameOf(at), at);
    }
    ASSERT_EQ(run({"trend", path("days"), "-o", path("days.svg")}).status, 0);
    const std::vector<Element> elements = parseSvg(readText(path("days.svg")));
    std::map<std::string, double> tickAt; // the last tick of each label
    for (const Element* tick : withClass(elements, "text", "tick")) {
        tickAt[tick->text] = std::stod(tick->attributes.at("x"));
    }
    const std::vector<const Element*> dates = withClass(elements, "text", "date");
    std::vector<std::string> texts;
    for (const Element* date : dates) {
        texts.push_back(date->text);
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{"2026-12-30", "2026-12-31", "2027-01-01", "2027-01-02"}));
    // Each new day's date stands under its midnight, and below the times.
    ASSERT_EQ(dates.size(), 4U);
    const auto ticks = withClass(elements, "text", "tick");
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(dates[0]->attributes.at("x"), ticks.front()->attributes.at("x"));
    for (std::size_t i = 1; i < dates.size(); ++i) {
        const double x = std::stod(dates[i]->attributes.at("x"));
        const bool underMidnight = std::any_of(ticks.begin(), ticks.end(), [&](const Element* t) {
            return t->text == "00:00" && std::stod(t->attributes.at("x")) == x;
        });
        EXPECT_TRUE(underMidnight) << dates[i]->text;
        EXPECT_GT(std::stod(dates[i]->attributes.at("y")), std::stod(ticks[0]->attributes.at("y")));
    }
}

// A run of measurements much shorter than a pixel of the time axis, between
// two long gaps, is drawn as a mark as wide as a dot, spanning its values.
TEST_F(TrendTest, AShortRunBetweenLongGapsStaysVisible) {
    fs::create_directories(path("runs"));
    using namespace std::chrono;
    const sys_seconds start = sys_days{2026y / 12 / 31} + 6h;
    // Runs of 2 hours, a measurement a minute, and 10 hours after the first
    // one of 20 s.
    std::vector<sys_seconds> times;
    for (int i = 0; i < 120; ++i) {
        times.push_back(start + minutes(i));
    }
    for (int i = 0; i < 3; ++i) {
        times.push_back(start + 12h + seconds(10 * i));
    }
    for (int i = 0; i < 120; ++i) {
        times.push_back(start + 22h + minutes(i));
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        const std::string at = fmt::format("{:%Y-%m-%dT%H:%M:%S}.000000000+0000", times[i]);
        // The short run at levels of its own, 140 to 144.
        const bool shortRun = i >= 120 && i < 123;
        measured({level(1, static_cast<std::uint8_t>(shortRun ? 140 + 2 * (i - 120) : 130)),
                  level(2, 120)},
                 "runs/" + nameOf(at), at);
    }
    ASSERT_EQ(run({"trend", path("runs"), "-o", path("runs.svg")}).status, 0);
    const std::vector<Element> elements = parseSvg(readText(path("runs.svg")));
    const std::vector<const Element*> gaps = withClass(elements, "rect", "gap");
    ASSERT_EQ(gaps.size(), 2U);
    const double runLeft =
        std::stod(gaps[0]->attributes.at("x")) + std::stod(gaps[0]->attributes.at("width"));
    const double runRight = std::stod(gaps[1]->attributes.at("x"));
    ASSERT_LT(runRight - runLeft, 1) << "the short run is narrower than a pixel";

    const std::vector<const Element*> marks = withClass(elements, "rect", "run");
    ASSERT_EQ(marks.size(), 2U);
    std::map<std::string, const Element*> byChannel;
    for (const Element* mark : marks) {
        byChannel[mark->attributes.at("data-channel")] = mark;
    }
    ASSERT_EQ(byChannel.size(), 2U);
    const double centre = (runLeft + runRight) / 2;
    for (const auto& [channel, mark] : byChannel) {
        SCOPED_TRACE("channel " + channel);
        EXPECT_EQ(mark->attributes.at("width"), "6");
        EXPECT_NEAR(std::stod(mark->attributes.at("x")) + 3, centre, 0.6);
    }
    // Channel 1 rose over the run: its mark is taller than channel 2's,
    // which stayed at one value and is a dot.
    EXPECT_GT(std::stod(byChannel["1"]->attributes.at("height")), 6.5);
    EXPECT_EQ(byChannel["2"]->attributes.at("height"), "6.0");
}

// Each statistic draws its own figure. Channel 2 falls below raw zero with
// a spread of two steps, so its minimum, mean and maximum fall (the line goes
// down the picture), its RMS rises and its peak to peak stays.
TEST_F(TrendTest, TheStatisticAndTheChannelAreChosen) {
    measureNight(3, 3);
    const std::pair<const char*, int> cases[] = {
        {"min", 1}, {"mean", 1}, {"max", 1}, {"rms", -1}, {"pp", 0}};
    for (const auto& [stat, direction] : cases) {
        SCOPED_TRACE(stat);
        const std::string svg = path(fmt::format("{}.svg", stat));
        const Result result =
            run({"trend", path("night"), "-o", svg, "--channel", "2", "--stat", stat});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<Element> elements = parseSvg(readText(svg));
        const std::vector<const Element*> lines = withClass(elements, "polyline", "trend");
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_EQ(lines[0]->attributes.at("data-channel"), "2");
        const auto drawn = points(*lines[0]);
        ASSERT_EQ(drawn.size(), 3U);
        for (std::size_t i = 1; i < drawn.size(); ++i) {
            const double down = drawn[i].second - drawn[i - 1].second;
            if (direction == 0) {
                EXPECT_NEAR(down, 0, 0.05);
            } else {
                EXPECT_GT(down * direction, 1) << down;
            }
        }
        const Element* head = byId(elements, "caption-head");
        ASSERT_NE(head, nullptr);
        EXPECT_TRUE(head->text.starts_with("No gaps")) << head->text;
    }
    // Too few measurements to tell a gap are said so.
    fs::remove_all(path("night"));
    measureNight(2, 3);
    const Result two = run({"trend", path("night"), "-o", path("two.svg")});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_NE(readText(path("two.svg")).find("Too few measurements to tell gaps"),
              std::string::npos);
}

// A channel disabled on the instrument keeps an earlier measurement: with
// the files in which it was not measured it has no point, its line breaks
// there, and the caption says so.
TEST_F(TrendTest, AChannelNotMeasuredWithAFileHasNoPointThere) {
    fs::create_directories(path("night"));
    for (int i = 0; i < 5; ++i) {
        const std::string at = fmt::format("2026-12-31T05:00:{:02}.000000000+0000", 10 * i);
        StoredChannel second = level(2, static_cast<std::uint8_t>(120 - 4 * i));
        if (i == 2) {
            second.channelTime = "2026-12-31T05:00:10.000000000+0000";
        }
        measured({level(1, static_cast<std::uint8_t>(130 + 4 * i)), second},
                 fmt::format("night/{}.lsf", i), at);
    }
    const std::string svg = path("trend.svg");
    const Result result = run({"trend", path("night"), "-o", svg});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<Element> elements = parseSvg(readText(svg));
    std::map<std::string, std::vector<std::size_t>> stretches;
    for (const Element* line : withClass(elements, "polyline", "trend")) {
        stretches[line->attributes.at("data-channel")].push_back(points(*line).size());
    }
    EXPECT_EQ(stretches["1"], std::vector<std::size_t>{5});
    EXPECT_EQ(stretches["2"], (std::vector<std::size_t>{2, 2}));
    const std::vector<const Element*> notes = withClass(elements, "text", "not-measured");
    ASSERT_EQ(notes.size(), 1U);
    EXPECT_EQ(notes[0]->attributes.at("data-channel"), "2");
    EXPECT_TRUE(notes[0]->text.starts_with("Channel 2 not measured with 1 of the 5 files"))
        << notes[0]->text;
}

// Files that are no measurement are named and skipped; the picture of the
// others is still written, and the status is 1.
TEST_F(TrendTest, SkippedFilesMakeTheStatusOne) {
    measureNight(3, 3);
    build(Json::object(), "night/settings.lsf");
    const Result result = run({"trend", path("night"), "-o", path("t.svg")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "lsf: " + path("night/settings.lsf") +
                              ": holds no measurement; skipped\nlsf: 1 of 4 files skipped\n");
    EXPECT_TRUE(result.out.starts_with("wrote " + path("t.svg") + " (3 measurements, "));
    EXPECT_EQ(withClass(parseSvg(readText(path("t.svg"))), "polyline", "trend").size(), 2U);

    fs::remove_all(path("night"));
    fs::create_directories(path("night"));
    build(Json::object(), "night/settings.lsf");
    const Result none = run({"trend", path("night"), "-o", path("none.svg")});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no measurement to draw"), std::string::npos) << none.err;
    EXPECT_FALSE(fs::exists(path("none.svg")));
}

} // namespace
