/*
 * Runs the metrics command on a directory of measurement files and checks the Prometheus text it
 * writes. The tests lay out the ring and sometimes a status file, run the command through
 * metrics(), and look up single samples in the parsed output with the keys that series() composes.
 * Since the figures come from names and sizes, the files hold filler and no real measurement. The
 * last test calls the two text functions directly, for values that a run would hardly produce.
 */
#include "program_run.h"
#include "tool_fixture.h"

#include "tools/lsf/metrics/prometheus_text.h"

#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using namespace quellrec::tools::lsf;
namespace fs = std::filesystem;

// The samples of a metrics file, "name{labels}" -> value, and the families
// that their HELP and TYPE lines announce, in order.
struct Exposition {
    // Keyed by the text before the value, so a repeated sample would replace the first; the sizes
    // checked below count distinct samples.
    std::map<std::string, std::string> samples;
    std::vector<std::string> helped;
    std::vector<std::string> typed;
};

// Splits the text into lines and checks the form on the way: a family is a gauge, is announced by
// both HELP and TYPE in the same order, and precedes its samples. The checks are EXPECTs, so the
// result is returned even from a faulty text.
Exposition parseExposition(const std::string& text) {
    Exposition parsed;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // A last line without a line feed is still read, and then ends the loop.
        start = end == std::string::npos ? text.size() : end + 1;
        const auto word = [&](std::size_t from) {
            return line.substr(from, line.find(' ', from) - from);
        };
        if (line.starts_with("# HELP ")) {
            // "# HELP " and "# TYPE " are seven characters long, so the family's name starts at 7.
            parsed.helped.push_back(word(7));
        } else if (line.starts_with("# TYPE ")) {
            parsed.typed.push_back(word(7));
            EXPECT_TRUE(line.ends_with(" gauge")) << line;
        } else {
            // The last space, because label values may hold spaces of their own, as in text="No
            // suitable instrument found.".
            const std::size_t space = line.rfind(' ');
            parsed.samples[line.substr(0, space)] = line.substr(space + 1);
            // Every sample belongs to the family announced last.
            EXPECT_TRUE(!parsed.typed.empty() && line.starts_with(parsed.typed.back())) << line;
        }
    }
    EXPECT_EQ(parsed.helped, parsed.typed);
    return parsed;
}

class MetricsTest : public ToolTest {
protected:
    // A file of `bytes` bytes (their content: no measurement at all).
    std::string file(const std::string& name, std::size_t bytes) const {
        return writeFile(name, std::string(bytes, 'x'));
    }

    // Runs the command on the ring, expects it to succeed without a word on the error stream, and
    // parses what it wrote. The output path is the same for each call, so a second call replaces
    // the first one's file.
    Exposition metrics(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args{"metrics", path("ring"), "-o", path("out/ring.prom")};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return parseExposition(fileBytes(path("out/ring.prom")));
    }

    // Composes the key as the output spells it. Further labels must bring their leading comma:
    // ,lmid="1" gives NAME{ring="PATH",lmid="1"}. The path goes in unescaped, so this holds for
    // paths without quotes or backslashes.
    std::string series(const std::string& name, const std::string& labels = "") const {
        return fmt::format("{}{{ring=\"{}\"{}}}", name, path("ring"), labels);
    }

    void SetUp() override {
        // The output goes to a directory beside the ring, so it is not one of the files that are
        // counted.
        fs::create_directories(path("ring"));
        fs::create_directories(path("out"));
    }
};

std::uint64_t availableBytes(const std::string& directory) {
    struct statvfs space {};
    EXPECT_EQ(::statvfs(directory.c_str(), &space), 0);
    // The blocks open to ordinary users, in units of f_frsize. The cast comes before the product,
    // which could otherwise overflow where the types have 32 bits.
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
}

// The ring's figures come from the names of its regular files of the
// logger's form; their contents are never read, and nothing else counts.
TEST_F(MetricsTest, TheRingIsCountedFromTheNamesOfItsMeasurementFiles) {
    // Newest: 05:00 at UTC-01:30 is 06:30 UTC. Oldest: 06:00 at +02:00 is
    // 04:00 UTC, though its name sorts after the others.
    file("ring/2026-12-31T06-00-00-250000000+0200_10001.lsf", 1000);
    file("ring/2026-12-31T05-00-00-000000001-0130_10001.lsf", 200);
    file("ring/2026-12-31T05-30-00-000000000+0000_20002.lsf", 30);
    // Each name breaks the form in one way. A signed 64-bit count of nanoseconds since 1970 ends
    // in the year 2262, so the year 9999 is a proper date without a timestamp.
    const struct {
        const char* name;
        const char* why;
    } notCounted[] = {
        {"standalone.lsf", "another name"},
        {".2026-12-31T07-00-00-000000000+0000_10001.lsf.part", "the logger's copy under way"},
        {"2026-12-31T07-00-00-000000000+0000_10001.csv", "another extension"},
        {"2026-12-31T07-00-00-000000000+0000_1x.lsf", "a serial that is no number"},
        {"2026-13-31T07-00-00-000000000+0000_10001.lsf", "an impossible date"},
        {"9999-12-31T07-00-00-000000000+0000_10001.lsf", "an instant past 64-bit nanoseconds"},
    };
    for (const auto& entry : notCounted) {
        // Larger than the three counted files together, so a single one let through would show in
        // the bytes as well as in the count.
        file(std::string("ring/") + entry.name, 5000);
    }
    // From here on the names are right and only the kind of file is wrong. Their times are later
    // than the newest measurement, so they would also move that timestamp.
    fs::create_directory(path("ring/2026-12-31T08-00-00-000000000+0000_10001.lsf"));
    // The target is a regular file, so the link is only recognised if it is looked at without
    // being followed.
    fs::create_symlink(path("ring/standalone.lsf"),
                       path("ring/2026-12-31T09-00-00-000000000+0000_10001.lsf"));
    ASSERT_EQ(::mkfifo(path("ring/2026-12-31T10-00-00-000000000+0000_10001.lsf").c_str(), 0600), 0);

    // The space is taken before and after the run, as the command asks at some moment in between.
    const std::uint64_t before = availableBytes(path("ring"));
    const Exposition m = metrics();
    const std::uint64_t after = availableBytes(path("ring"));

    EXPECT_EQ(m.samples.at(series("quellrec_measurement_files")), "3");
    EXPECT_EQ(m.samples.at(series("quellrec_measurement_bytes")), "1230");
    // 06:30 UTC is 23400 s after the day's start at 1798675200; 04:00 UTC is 14400 s after it. The
    // fraction keeps all nine digits, down to the single nanosecond in the name.
    EXPECT_EQ(m.samples.at(series("quellrec_newest_measurement_timestamp_seconds")),
              "1798698600.000000001");
    EXPECT_EQ(m.samples.at(series("quellrec_oldest_measurement_timestamp_seconds")),
              "1798689600.250000000");
    // What others write meanwhile on a shared disk moves the figure a little.
    const std::uint64_t available =
        std::stoull(m.samples.at(series("quellrec_destination_available_bytes")));
    // 64 MiB of slack on either side. It is added to the smaller term and not subtracted from the
    // other, since an unsigned difference could wrap below zero.
    EXPECT_GE(available + (64U << 20), std::min(before, after));
    EXPECT_LE(available, std::max(before, after) + (64U << 20));
    EXPECT_EQ(m.samples.size(), 5U);
}

// A ring large enough to be asked from several threads: every file is
// counted once, with its own size.
TEST_F(MetricsTest, ALargeRingIsCountedWhole) {
    // One file a second from 00:00:00 to 01:14:59, as 4499 s is 1 h 14 min 59 s.
    constexpr int count = 4500;
    std::uint64_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        file(fmt::format("ring/2026-12-31T{:02}-{:02}-{:02}-000000000+0000_7.lsf", i / 3600,
                         i / 60 % 60, i % 60),
             static_cast<std::size_t>(i % 7));
        // Sizes run from 0 to 6 and start over, so empty files are included and a file that is
        // missed or counted twice usually changes the sum: 642 rounds of 21 and a rest of 15 make
        // 13497.
        bytes += static_cast<std::uint64_t>(i % 7);
    }
    const Exposition m = metrics();
    EXPECT_EQ(m.samples.at(series("quellrec_measurement_files")), std::to_string(count));
    EXPECT_EQ(m.samples.at(series("quellrec_measurement_bytes")), std::to_string(bytes));
    EXPECT_EQ(m.samples.at(series("quellrec_oldest_measurement_timestamp_seconds")),
              "1798675200.000000000");
    EXPECT_EQ(m.samples.at(series("quellrec_newest_measurement_timestamp_seconds")),
              fmt::format("{}.000000000", 1798675200 + count - 1));
}

// Without a measurement the count and the bytes are 0, but the times are left out: a 0 there would
// read as a measurement in 1970. The available space does not depend on the files and stays.
TEST_F(MetricsTest, AnEmptyRingHasNoTimes) {
    file("ring/standalone.lsf", 10);
    const Exposition m = metrics();
    EXPECT_EQ(m.samples.at(series("quellrec_measurement_files")), "0");
    EXPECT_EQ(m.samples.at(series("quellrec_measurement_bytes")), "0");
    EXPECT_EQ(m.samples.count(series("quellrec_newest_measurement_timestamp_seconds")), 0U);
    EXPECT_EQ(m.samples.count(series("quellrec_oldest_measurement_timestamp_seconds")), 0U);
    EXPECT_EQ(m.samples.count(series("quellrec_destination_available_bytes")), 1U);
}

// The status file gives the level and the record; one that cannot be read is
// a metric of its own, and the command still succeeds.
TEST_F(MetricsTest, TheStatusFileIsReadAsTheLoggerWritesIt) {
    fs::create_directories(path("status"));
    // The FIFO has no writer, so an ordinary open for reading would wait for ever.
    ASSERT_EQ(::mkfifo(path("status/fifo").c_str(), 0600), 0);
    // Readable and level are separate answers. An empty file, half a record or an unknown level
    // can be read but gives no level; only the absent file is unreadable. Where there is a level,
    // INFO is 0, WARNING 1 and ERROR 2.
    const struct {
        const char* name;
        std::optional<std::string> content; // none: no file at that path
        const char* readable;
        std::optional<std::string> level;
        std::string infoLabels;
    } cases[] = {
        {"Measuring", R"({"LMID":"1050076","STATUS":"INFO","TEXT":"Measuring"})", "1", "0",
         R"(,lmid="1050076",text="Measuring")"},
        {"Warning",
         R"({"LMID":"1049477","STATUS":"WARNING","TEXT":"No suitable instrument found."})", "1",
         "1", R"(,lmid="1049477",text="No suitable instrument found.")"},
        {"ErrorWithValues",
         R"({"LMID":"1050071","STATUS":"ERROR","TEXT":"Exceptiondisk full?","VALUES":[[],{"INDEX":"0","VALUE":"disk full?"}]})",
         "1", "2", R"(,lmid="1050071",text="Exceptiondisk full?")"},
        // Backslash, double quote and line feed escaped; other bytes as they are.
        {"TextToEscape", R"({"LMID":"-12","STATUS":"ERROR","TEXT":"a\\b \"c\"\nd é"})", "1", "2",
         R"(,lmid="-12",text="a\\b \"c\"\nd é")"},
        {"EmptyAsAtTheStart", "", "1", std::nullopt, ""},
        {"CaughtWhileWritten", R"({"LMID":"1050076","STA)", "1", std::nullopt, ""},
        {"UnknownLevel", R"({"LMID":"1","STATUS":"DEBUG","TEXT":"x"})", "1", std::nullopt, ""},
        {"Missing", std::nullopt, "0", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string status = path(std::string("status/") + c.name);
        // An empty content still makes a file; no content leaves the path without one.
        if (c.content) {
            writeFile(std::string("status/") + c.name, *c.content);
        }
        const Exposition m = metrics({"--status", status});
        EXPECT_EQ(m.samples.at(series("quellrec_status_file_readable")), c.readable);
        if (c.level) {
            EXPECT_EQ(m.samples.at(series("quellrec_status_level")), *c.level);
            // The record's number and text travel as labels, and the value itself is just 1. The
            // VALUES of a record are not among the labels.
            EXPECT_EQ(m.samples.at(series("quellrec_status_info", c.infoLabels)), "1");
            // The ring's three (it holds no measurement, so no times), readable, level, info.
            EXPECT_EQ(m.samples.size(), 6U);
        } else {
            // Files, bytes, available space and readable; neither level nor info appears.
            EXPECT_EQ(m.samples.size(), 4U);
        }
    }
    // A directory, and a FIFO, which must not hold the command waiting for a writer.
    for (const std::string& unreadable : {path("status"), path("status/fifo")}) {
        SCOPED_TRACE(unreadable);
        // metrics() also expects status 0 here, so an unreadable status file does not cost the
        // ring its figures.
        const Exposition m = metrics({"--status", unreadable});
        EXPECT_EQ(m.samples.at(series("quellrec_status_file_readable")), "0");
        EXPECT_EQ(m.samples.count(series("quellrec_status_level")), 0U);
    }
    // Without --status, no status metrics at all.
    const Exposition none = metrics();
    EXPECT_EQ(none.samples.count(series("quellrec_status_file_readable")), 0U);
}

// One ring, one label, however its directory is spelt; a name of the user's
// own is escaped as any label value.
TEST_F(MetricsTest, TheRingLabelIsTheDirectoryOrTheNameGiven) {
    // The directory is there for the spelling "ring/sub/..", which needs it to exist.
    fs::create_directories(path("ring/sub"));
    for (const std::string& spelling : {path("ring") + "/", path("ring/sub/..") + "/."}) {
        SCOPED_TRACE(spelling);
        const Result result = run({"metrics", spelling, "-o", path("out/ring.prom")});
        ASSERT_EQ(result.status, 0) << result.err;
        // The key holds the plain path, so a label with a trailing slash or with dots in it would
        // not be found.
        EXPECT_EQ(parseExposition(fileBytes(path("out/ring.prom")))
                      .samples.count(series("quellrec_measurement_files")),
                  1U);
    }
    // The name given is lab "A"\2; in the file both quotes get a backslash and the backslash is
    // doubled.
    const Result named =
        run({"metrics", path("ring"), "--ring", "lab \"A\"\\2", "-o", path("out/ring.prom")});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, "wrote " + path("out/ring.prom") + " (0 measurement files)\n");
    EXPECT_EQ(parseExposition(fileBytes(path("out/ring.prom")))
                  .samples.count(R"(quellrec_measurement_files{ring="lab \"A\"\\2"})"),
              1U);
    // Run from inside the directory, "." names it.
    const Result here = runProgram({"metrics", ".", "-o", path("out/here.prom")}, path("run"),
                                   "cd " + path("ring") + " &&");
    ASSERT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(parseExposition(fileBytes(path("out/here.prom")))
                  .samples.count(series("quellrec_measurement_files")),
              1U);
}

TEST_F(MetricsTest, PrometheusAcceptsTheFile) {
    // Skipped and not failed where the tool is absent, as the other tests do not depend on it.
    if (::access("/usr/bin/promtool", X_OK) != 0) {
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
    }
    file("ring/2026-12-31T06-00-00-250000000+0200_10001.lsf", 1000);
    writeFile("status.txt", R"({"LMID":"-12","STATUS":"ERROR","TEXT":"a\\b \"c\"\nd é"})");
    // A measurement and a status with a level make the output complete, and both the ring's name
    // and the status text need escaping.
    metrics({"--status", path("status.txt"), "--ring", "quellrec \"lab\""});
    // promtool reads the metrics from standard input, which the prefix redirects to the file.
    const Result check = runCommand("/usr/bin/promtool", {"check", "metrics"}, path("promtool"),
                                    "exec <" + path("out/ring.prom") + ";");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // Remarks on style count as faults too, so the output has to be empty.
    EXPECT_EQ(check.out + check.err, "");
}

TEST_F(MetricsTest, FaultsGiveOneMessageAndNoFile) {
    file("plain", 3);
    const std::string status = writeFile("status.txt", "");
    // In the last case "--status" takes "-o" as its value, which leaves the ring and the output
    // path as two directories; hence the message about one directory and not one about the status.
    const struct {
        std::vector<std::string> args;
        std::string fragment;
    } cases[] = {
        {{"metrics", path("missing"), "-o", path("out/m.prom")},
         path("missing") + ": no such file or directory"},
        {{"metrics", path("plain"), "-o", path("out/m.prom")}, path("plain") + ": not a directory"},
        {{"metrics", path("ring"), "--status", status, "-o", status},
         "this output would overwrite the input"},
        {{"metrics", path("ring"), "-o", path("missing/m.prom")},
         path("missing/m.prom") + ": cannot write it"},
        {{"metrics", path("ring")}, "metrics needs the output file: -o FILE.prom (see lsf --help)"},
        {{"metrics", "-o", path("out/m.prom")}, "metrics takes one directory (see lsf --help)"},
        {{"metrics", path("ring"), "--ring=", "-o", path("out/m.prom")}, "--ring needs a name"},
        {{"metrics", path("ring"), "--status", "-o", path("out/m.prom")},
         "metrics takes one directory (see lsf --help)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fragment);
        expectOneFault(run(c.args), c.fragment);
        EXPECT_FALSE(fs::exists(path("out/m.prom")));
        // One case names the status file as input and output at once, so it must still be as empty
        // as it was written.
        EXPECT_EQ(fileBytes(status), "");
    }
}

TEST(PrometheusText, LabelValuesAreEscapedAsTheFormatRequires) {
    // A backslash followed by n becomes two backslashes and n, so it stays distinct from a line
    // feed, which becomes one backslash and n. The tab and the bytes of é pass unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"back\\slash", "back\\\\slash"},
        {"\"quoted\"", "\\\"quoted\\\""},
        {"two\nlines", "two\\nlines"},
        {"tab\tand é", "tab\tand é"},
        {"\\n", "\\\\n"},
    };
    for (const auto& [value, escaped] : cases) {
        EXPECT_EQ(escapedLabelValue(value), escaped) << value;
    }
    // Nanoseconds in, seconds with nine decimals out, zero included.
    EXPECT_EQ(secondsText(0), "0.000000000");
    // The sign stands once, in front; in C++ the remainder of a negative number is negative too
    // and must not bring a second one.
    EXPECT_EQ(secondsText(-1'500'000'000), "-1.500000000");
    // The smallest value has no positive counterpart in 64 signed bits, so simply negating it to
    // print its digits would overflow.
    EXPECT_EQ(secondsText(std::numeric_limits<std::int64_t>::min()), "-9223372036.854775808");
}

} // namespace
