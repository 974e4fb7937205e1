/*
 * Exports small LSF measurement files to HDF5 and has other software read the result back, so the
 * exporter is not judged by its own reading. The fixture's measured() writes the input files,
 * run() or runProgram() exports them, and then a Python script, h5dump or a look at the directory
 * judges what came out. Failing exports are held to a stricter rule: exit status 1, the fault
 * named in the error text, and an earlier output file left as it was.
 */
#include "measurement_fixture.h"
#include "program_run.h"

#include <filesystem>

namespace {

using namespace quellrec::tools::lsf;
namespace fs = std::filesystem;

// Adds the comparison with the CSV export to the measurement fixture, so that one scaling is
// checked against another and no list of expected volts is needed.
class Hdf5ExportTest : public MeasurementTest {
protected:
    // The HDF5 file as Python's h5py reads it, against each file and its CSV export.
    Result checkWithPython(const std::string& h5, const std::vector<std::string>& files) {
        // The script takes the HDF5 file first and then pairs of LSF file and CSV file; three
        // measurements make eight arguments with the script itself.
        std::vector<std::string> args{LSF_HDF5_CHECK, h5};
        for (const std::string& file : files) {
            const Result csv = run({"export", file});
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and would
            // not compile in a function that returns a Result.
            EXPECT_EQ(csv.status, 0) << csv.err;
            args.push_back(file);
            // The CSV is named after the file alone, without its directory, so two inputs of the
            // same file name in different directories would share one CSV.
            args.push_back(writeFile(fs::path(file).filename().string() + ".csv", csv.out));
        }
        // Debian's h5py is seen by Debian's Python, not necessarily by another one on the PATH.
        return runCommand("/usr/bin/python3", args, path("python"));
    }
};

// Five files go in and three come out: a truncated file and one without a measurement are reported
// and skipped, and the rest is still written. The status is 1 all the same, so that a caller
// notices the gaps.
TEST_F(Hdf5ExportTest, EveryFileIsKeptAndScaledAsTheCsvExportScalesIt) {
    // The fixture is given names below "night/", so the directory is made before the first file.
    fs::create_directories(path("night"));
    StoredChannel disabled = twelveBitChannel();
    disabled.store = false;
    // Odd byte counts: the samples' chunk is padded, and 8 bits take no shuffle.
    StoredChannel odd = eightBitChannel();
    odd.samples = {3, 250, 128};
    // Steps of their own on the two sides of raw zero.
    StoredChannel skewed = twelveBitChannel();
    skewed.number = 3;
    // Below raw zero a step is 2 V / 2048, about 0.98 mV; above it 0.5 V / 2047, about 0.24 mV. An
    // exporter with one factor for both sides would fail the comparison here.
    skewed.valueMax = 0.5;
    // A channel disabled on the instrument, with an earlier measurement.
    StoredChannel stale = twelveBitChannel();
    stale.number = 4;
    // Half a second before the time of the file that holds it, 05:00:02, which is how the export
    // can tell that this channel was not measured with the others.
    stale.channelTime = "2026-12-31T05:00:01.5+0000";
    const std::vector<std::string> files = {
        measured({eightBitChannel(), twelveBitChannel()},
                 "night/2026-12-31T05-00-00-000000001+0000_4711.lsf",
                 "2026-12-31T05:00:00.000000001+0000"),
        measured({realChannel(3, 256, sampleBytes(std::vector<float>{0.5F, -0.25F}), 4, 0),
                  realChannel(4, 512, sampleBytes(std::vector<double>{-1, 0, 1, 0.125}), 0.5, 0.5)},
                 "night/2026-12-31T05-00-01-5+0000_4711.lsf", "2026-12-31T05:00:01.5+0000"),
        measured({odd, disabled, skewed, stale},
                 "night/2026-12-31T05-00-02-000000000+0000_4711.lsf",
                 "2026-12-31T05:00:02.000000000+0000"),
    };
    // The first 500 bytes of a good file, under a name like the others, so only its content can
    // give it away.
    writeFile("night/2026-12-31T05-00-03-000000000+0000_4711.lsf",
              fileBytes(files[0]).substr(0, 500));
    build(Json::object(), "night/settings.lsf");
    // The output lies beside the directory that is read, not in it, so it cannot turn up among its
    // own inputs.
    const std::string h5 = path("night.h5");

    const Result result = run({"export", "--hdf5", h5, path("night")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out.starts_with("wrote " + h5 + " (3 measurements, ")) << result.out;
    EXPECT_NE(result.err.find("05-00-03-000000000+0000_4711.lsf: not a readable LSF file"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("settings.lsf: holds no measurement; skipped"), std::string::npos)
        << result.err;
    EXPECT_TRUE(result.err.ends_with("lsf: 2 of 5 files skipped\n")) << result.err;
    EXPECT_TRUE(leftoversBeside(h5).empty());

    const Result python = checkWithPython(h5, files);
    EXPECT_EQ(python.status, 0) << python.out << python.err;
    EXPECT_EQ(python.out, "checked 3 measurements\n");

    // The HDF5 tools see the groups by time, chunked and compressed datasets, and the
    // attributes that describe them.
    const Result header = runCommand(H5DUMP, {"-H", "-p", h5}, path("h5dump"));
    ASSERT_EQ(header.status, 0) << header.err;
    // Both inputs of four samples give chunks of 4. The 16-bit integers come from the twelve-bit
    // channel, the 32-bit floats from the first real one.
    for (const char* expected :
         {"GROUP \"2026-12-31T05:00:00.000000001+0000\"", "GROUP \"2026-12-31T05:00:01.5+0000\"",
          "DATASET \"ch1\"", "DATASET \"ch4\"", "DATASET \"chunks\"", "CHUNKED ( 4 )",
          "PREPROCESSING SHUFFLE", "COMPRESSION DEFLATE { LEVEL 4 }", "H5T_STD_U16LE",
          "H5T_IEEE_F32LE", "ATTRIBUTE \"volts_per_step_up\"", "ATTRIBUTE \"SANE\""}) {
        EXPECT_NE(header.out.find(expected), std::string::npos) << expected;
    }
    // The search starts at the group of 05:00:02, the last of the three by time, because the first
    // group does have a "ch2" of its own.
    EXPECT_EQ(header.out.find("DATASET \"ch2\"", header.out.find("05:00:02")), std::string::npos)
        << "a channel without a measurement has no dataset";
    EXPECT_EQ(header.out.find("DATASET \"ch4\"", header.out.find("05:00:02")), std::string::npos)
        << "a channel not measured with the file has no dataset";
    const Result notMeasured =
        runCommand(H5DUMP, {"-a", "/2026-12-31T05:00:02.000000000+0000/channels_not_measured", h5},
                   path("h5dump"));
    // The line break after the 4 shows that the list ends there: channel 2, which holds no
    // measurement at all, is not in it.
    EXPECT_NE(notMeasured.out.find("(0): 4\n"), std::string::npos) << notMeasured.out;
    // The channel's own attributes, as its measurement was read.
    const struct {
        // The path of the attribute below the first group, and the text h5dump must show for it.
        // The rate and the resolution are those measured() stores; ch1 has no time of its own and
        // so carries the file's.
        const char* attribute;
        const char* value;
    } attributes[] = {
        {"ch2/sample_rate_Hz", "(0): 1000\n"},
        {"ch2/resolution_bits", "(0): 12\n"},
        {"ch1/time", "(0): \"2026-12-31T05:00:00.000000001+0000\"\n"},
    };
    for (const auto& a : attributes) {
        const Result shown = runCommand(
            H5DUMP, {"-a", std::string("/2026-12-31T05:00:00.000000001+0000/") + a.attribute, h5},
            path("h5dump"));
        EXPECT_NE(shown.out.find(a.value), std::string::npos) << a.attribute << ": " << shown.out;
    }
    const Result serial =
        runCommand(H5DUMP, {"-a", "/2026-12-31T05:00:01.5+0000/serial", h5}, path("h5dump"));
    // The fixture stores no serial in the file; 4711 appears only in the file's name.
    EXPECT_NE(serial.out.find("(0): \"4711\""), std::string::npos) << serial.out;
}

// Measurements of one time (copies, or two instruments) keep a group each.
TEST_F(Hdf5ExportTest, MeasurementsOfOneTimeKeepAGroupEach) {
    const std::vector<std::string> files = {measured({eightBitChannel()}, "a.lsf"),
                                            measured({twelveBitChannel()}, "b.lsf")};
    // The first file is named twice but counted once, hence 2 measurements from three arguments.
    const Result result = run({"export", "--hdf5", path("out.h5"), files[0], files[1], files[0]});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("wrote " + path("out.h5") + " (2 measurements, "))
        << result.out;
    const Result listed = runCommand(H5DUMP, {"-n", path("out.h5")}, path("h5dump"));
    // The line break is part of the text sought, so the group with the suffix cannot pass for the
    // one without.
    EXPECT_NE(listed.out.find(std::string(" group      /") + measuredAt + "\n"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find(std::string(" group      /") + measuredAt + "_b\n"),
              std::string::npos)
        << listed.out;
}

TEST_F(Hdf5ExportTest, NothingIsLeftWhenTheOutputCannotBeWritten) {
    const std::string file = measured({eightBitChannel()});
    const std::string before = writeFile("out.h5", "an earlier file");
    // A directory that does not exist, an output that is the input, and an input with nothing to
    // export: the faults arise at different stages, but the outcome must be the same.
    const struct {
        std::vector<std::string> args;
        std::string fault;
    } cases[] = {
        {{"export", "--hdf5", path("missing/out.h5"), file}, "missing/out.h5: cannot write it"},
        {{"export", "--hdf5", file, file}, "would overwrite the input"},
        {{"export", "--hdf5", path("out.h5"), build(Json::object(), "settings.lsf")},
         "out.h5: not written, none of the files could be exported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const Result result = run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.fault), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // The last case aimed at this file, so a failed export must not have emptied or replaced it.
    EXPECT_EQ(fileBytes(path("out.h5")), "an earlier file");
    EXPECT_TRUE(leftoversBeside(path("out.h5")).empty());
    // The missing directory is not created on the way to the fault either.
    EXPECT_FALSE(fs::exists(path("missing")));
}

// The program loads the export as a module beside it; without the module only --hdf5 fails,
// saying which file it lacks, and nothing is written.
TEST_F(Hdf5ExportTest, TheProgramLoadsItsModuleAndSaysSoWhenItIsMissing) {
    const std::string file = measured({eightBitChannel()});
    const Result exported = runProgram({"export", "--hdf5", path("out.h5"), file}, path("run"));
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(exported.out.starts_with("wrote " + path("out.h5") + " (1 measurement, "))
        << exported.out;

    // A copy elsewhere finds the stand-in libraries by its absolute build path, but no module.
    fs::create_directories(path("elsewhere/bin"));
    // The program sits in "bin" and the message names "elsewhere/lib", so the module is looked for
    // relative to where the program lies and the copy cannot find the one that was built.
    const std::string alone = path("elsewhere/bin/lsf");
    fs::copy_file(std::string(LSF_TOOL_PATH), alone);
    const Result missing =
        runCommand(alone, {"export", "--hdf5", path("alone.h5"), file}, path("alone"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(
        missing.err.find("lsf: export --hdf5 cannot load its module " + path("elsewhere/lib")),
        std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("lsf-hdf5.so"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(path("alone.h5")));
    EXPECT_TRUE(leftoversBeside(path("alone.h5")).empty());
    // The same copy still exports CSV, and with the same text as the complete program.
    const Result other = runCommand(alone, {"export", file}, path("other"));
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.out, run({"export", file}).out);
}

} // namespace
