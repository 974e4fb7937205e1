/*
 * Exports many measurement files in one run and checks the CSV files, the messages and the exit
 * status. The fixture lays out good and faulty files in directories, and most tests pass these to
 * the export command and compare its output with that of single exports. A file that cannot be
 * exported is skipped with a line of its own and makes the status 1, while the others are still
 * written. The order of collected files and the progress line are also tested directly, through
 * collectMeasurementFiles and FileBatch.
 */
#include "measurement_fixture.h"
#include "tools/lsf/cli.h"
#include "tools/lsf/files/file_batch.h"
#include "tools/lsf/files/measurement_files.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <sstream>

namespace {

using namespace quellrec::tools::lsf;
namespace fs = std::filesystem;

// Files that `export` of many skips, each for its own reason.
struct Faulty {
    const char* name;
    const char* reason;
};
// SetUp creates a file of each of these names in `night/`; a name added here needs one there too,
// as the test looks for both the name and the reason in the error output.
constexpr Faulty faulty[] = {
    {"damaged.lsf", "not a readable LSF file"},
    {"settings.lsf", "holds no measurement"},
    {"two-rates.lsf", "have no common time column"},
};

class ExportFilesTest : public MeasurementTest {
protected:
    // Two good measurements and the faulty files in `night/`, a third good one in `other/`.
    void SetUp() override {
        MeasurementTest::SetUp();
        fs::create_directories(path("night"));
        fs::create_directories(path("other"));
        good = {measured({eightBitChannel(), twelveBitChannel()}, "night/first.lsf"),
                measured({eightBitChannel()}, "night/second.lsf"),
                measured({twelveBitChannel()}, "other/third.lsf")};
        // The first 300 bytes of a good file: it begins like a real one and then breaks off.
        writeFile("night/damaged.lsf", fileBytes(good[0]).substr(0, 300));
        // An empty description builds a file of settings without samples.
        build(Json::object(), "night/settings.lsf");
        StoredChannel fast = twelveBitChannel();
        // The 8-bit channel beside it is sampled at 1000 Hz, so the two cannot share a time
        // column.
        fast.sampleRate = 2000;
        measured({eightBitChannel(), fast}, "night/two-rates.lsf");
        writeFile("night/notes.txt", "not a measurement, and not named .lsf\n");
    }

    // Paths in a fixed order that the tests index: the first has channels 1 and 2, the second
    // channel 1 alone, and the third lies outside `night/`.
    std::vector<std::string> good;
};

TEST_F(ExportFilesTest, EachFileBecomesTheCsvOfItsSingleExport) {
    const Result result = run({"export", "-o", path("csv"), path("night"), good[2]});
    // Skipped files make the status 1 even though three CSV files were written.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "wrote 3 CSV files to " + path("csv") + "\n");
    for (const Faulty& f : faulty) {
        EXPECT_NE(result.err.find(path(std::string("night/") + f.name) + ": "), std::string::npos)
            << f.name << ": " << result.err;
        EXPECT_NE(result.err.find(f.reason), std::string::npos) << f.reason << ": " << result.err;
        // A skipped file must not leave a partial or empty CSV behind.
        EXPECT_FALSE(fs::exists(path("csv/" + fs::path(f.name).stem().string() + ".csv")));
    }
    // Six files are the five .lsf files in `night/` and the third good one given by name. The text
    // file there is neither counted nor reported.
    EXPECT_TRUE(result.err.ends_with("lsf: 3 of 6 files skipped\n")) << result.err;
    for (const std::string& file : good) {
        const std::string csv = path("csv/" + fs::path(file).stem().string() + ".csv");
        // Without -o the CSV goes to standard output, which must match the written file byte for
        // byte.
        const Result single = run({"export", file});
        ASSERT_EQ(single.status, 0) << single.err;
        EXPECT_EQ(fileBytes(csv), single.out) << csv;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path("csv"))) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"first.csv", "second.csv", "third.csv"}));

    // --channel applies to each file; one without that channel is skipped.
    const Result one = run({"export", "-o", path("ch2"), "--channel", "2", good[0], good[1]});
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.err.find("second.lsf: there is no channel 2"), std::string::npos) << one.err;
    EXPECT_EQ(fileBytes(path("ch2/first.csv")), run({"export", good[0], "--channel", "2"}).out);
}

TEST_F(ExportFilesTest, FilesOfOneNameDoNotOverwriteEachOther) {
    // Another directory but the same stem, so both files would be written to first.csv. The one
    // that comes first keeps the name, and the other is skipped with a message naming the holder.
    const std::string twin = measured({twelveBitChannel()}, "other/first.lsf");
    const Result result = run({"export", "-o", path("csv"), good[0], twin});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(twin + ": " + path("csv/first.csv") + " is taken by " + good[0]),
              std::string::npos)
        << result.err;
    EXPECT_EQ(fileBytes(path("csv/first.csv")), run({"export", good[0]}).out);
}

TEST_F(ExportFilesTest, CommandLineFaults) {
    writeFile("plain", "a file, not a directory");
    // Faults of the command line as a whole, reported before any export. In the case with --hdf5
    // and one path, that path is taken as the option's value, which leaves nothing to export. The
    // last case steps through a regular file with "..", which must not be resolved to `other/`.
    const struct {
        std::vector<std::string> args;
        std::string fault;
    } cases[] = {
        {{"export", "-o", path("csv")}, "export needs the files or directories to export"},
        {{"export", good[0], good[1]}, "export takes one file"},
        {{"export", "-o", path("csv"), "--hdf5", path("x.h5"), good[0]}, "either -o DIRECTORY"},
        {{"export", "--hdf5", path("x.h5"), "--channel", "1", good[0]}, "--channel does not go"},
        {{"export", "--hdf5", good[0]}, "needs the files or directories"},
        {{"export", "-o", path("plain"), good[0]}, "plain: not a directory"},
        {{"export", "-o", path("csv"), path("missing")}, "missing: no such file or directory"},
        {{"export", "-o", path("csv"), path("other/third.lsf/..")}, "no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        expectOneFault(run(c.args), c.fault);
    }
    fs::create_directories(path("empty"));
    // A directory with nothing to export is a fault, unlike a stray text file beside measurements.
    writeFile("empty/readme.txt", "");
    expectOneFault(run({"export", "-o", path("csv"), path("empty")}),
                   "empty: the directory holds no .lsf files");
}

// Oldest first by the time in the logger's names, as instants: the local time "03-30+0200"
// is before "01-45+0000".
TEST_F(ExportFilesTest, FilesAreCollectedOnceOldestFirst) {
    // In UTC the first four names are 01:45, 01:30, 01:15:00.5 and 01:29:59.999999999 on 29 March.
    // The second and fourth are thus one nanosecond apart, and the fourth is earlier although its
    // fraction and date read differently. The name without a time sorts last.
    fs::create_directories(path("ring"));
    const std::vector<std::string> names = {
        "2026-03-29T01-45-00-000000000+0000_7.lsf",
        "2026-03-29T03-30-00-000000000+0200_7.lsf",
        "2026-03-29T02-15-00-5+0100_7.lsf",
        "2026-03-28T23-59-59-999999999-0130_7.lsf",
        "copied.lsf",
    };
    for (const std::string& name : names) {
        writeFile("ring/" + name, "");
    }
    // Two of the files are given twice, once by a path that detours through "..". Each must appear
    // once, in the spelling found through the directory.
    const std::vector<std::string> collected = collectMeasurementFiles(
        {path("ring"), path("ring/copied.lsf"), path("ring/../ring/") + names[0]});
    const std::vector<std::string> expected = {path("ring/") + names[2], path("ring/") + names[3],
                                               path("ring/") + names[1], path("ring/") + names[0],
                                               path("ring/copied.lsf")};
    EXPECT_EQ(collected, expected);
}

TEST_F(ExportFilesTest, ProgressLineOnATerminalForManyFiles) {
    fs::create_directories(path("many"));
    // One more than the limit, which gives the 201 files written out in the expected text below; a
    // changed limit needs that text changed too.
    const std::size_t files = FileBatch::progressAbove + 1;
    for (std::size_t i = 0; i < files; ++i) {
        fs::copy_file(good[1], path(fmt::format("many/{:03}.lsf", i)));
    }
    const Result onTerminal = run({"export", "-o", path("csv"), path("many")}, true);
    EXPECT_EQ(onTerminal.status, 0) << onTerminal.err;
    const std::string& err = onTerminal.err;
    EXPECT_TRUE(err.starts_with("\r0 of 201 files (0%)\r1 of 201 files (0%)")) << err.substr(0, 80);
    // The percentage is rounded down: 200 of 201 is 99.5 % and shows as 99, so 100 appears only at
    // the end.
    EXPECT_TRUE(err.ends_with("\r200 of 201 files (99%)\r201 of 201 files (100%)\n"));
    // The line is rewritten in place with carriage returns and ended by a single newline.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

    // Fewer files, or standard error not a terminal: no progress line.
    fs::remove(path("many/000.lsf"));
    // With one file removed, 200 remain, which is at the limit and not above it.
    EXPECT_EQ(run({"export", "-o", path("csv"), path("many")}, true).err, "");
    fs::copy_file(good[1], path("many/000.lsf"));
    // Back at 201 files, so the missing terminal is what keeps the line away. CSV files left by
    // the earlier runs do not count as taken names.
    const Result plain = run({"export", "-o", path("csv"), path("many")});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
}

// A skipped file's line clears the progress line and takes a line of its own.
TEST(FileBatchTest, FaultsInterruptTheProgressLine) {
    std::ostringstream err;
    FileBatch batch(err, true, 1000);
    batch.advance();
    // A ToolError thrown inside read becomes an empty result and a printed line, so a caller can
    // go on with the next file.
    EXPECT_FALSE(batch.read([]() -> int { throw ToolError("x.lsf: damaged"); }));
    EXPECT_EQ(batch.read([] { return 7; }), 7);
    batch.advance();
    batch.endProgress();
    // The escape sequence clears the old progress text before the fault is written, and the
    // progress line is then drawn again. The count stays at 1 there because read does not advance
    // it.
    EXPECT_EQ(err.str(), "\r0 of 1000 files (0%)\r1 of 1000 files (0%)"
                         "\r\x1b[Klsf: x.lsf: damaged; skipped\n"
                         "\r1 of 1000 files (0%)\r2 of 1000 files (0%)\n");
    // One skipped file is enough for finish to throw, although the other read succeeded.
    EXPECT_THROW(batch.finish(), ToolError);
}

} // namespace
