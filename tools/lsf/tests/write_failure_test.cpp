#include "measurement_fixture.h"
#include "program_run.h"

#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sys/mount.h>

namespace {

using namespace quellrec::tools::lsf;

// The commands that write a file, each into the output named last.
struct Writing {
    const char* what;
    std::vector<std::string> args;
    std::string output;
};

class WriteFailureTest : public MeasurementTest {
protected:
    // build and plot, writing into `directory`.
    std::vector<Writing> writings(const std::string& directory) const {
        std::vector<std::uint8_t> raw(400);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            raw[i] = static_cast<std::uint8_t>(128 + std::lround(100 * std::sin(i * 0.05)));
        }
        StoredChannel first;
        first.samples = raw;
        StoredChannel second = first;
        second.number = 2;
        const std::string measurement = measured({first, second});
        const std::string settings = directory + "/settings.lsf";
        const std::string picture = directory + "/picture.svg";
        return {
            {"build", {"build", LSF_EXAMPLES_DIR "/demo.json", "-o", settings}, settings},
            {"plot", {"plot", measurement, "-o", picture}, picture},
        };
    }

    // The command failed in one line holding `fragment`, and its output is the
    // earlier file, with no temporary file left beside it.
    static void expectRefused(const Result& result, const Writing& writing,
                              const std::string& fragment) {
        expectOneFault(result, fragment);
        EXPECT_EQ(fileBytes(writing.output), "earlier");
        EXPECT_TRUE(leftoversBeside(writing.output).empty());
    }
};

// A small file system of its own; nothing where the system refuses the mount.
class FullFileSystem {
public:
    explicit FullFileSystem(const std::string& directory) : directory_(directory) {
        std::filesystem::create_directory(directory_);
        mounted_ = ::mount("tmpfs", directory_.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;
    ~FullFileSystem() {
        if (mounted_) {
            ::umount(directory_.c_str());
        }
    }
    bool mounted() const { return mounted_; }
    // Takes what room is left.
    void fill() const {
        std::ofstream(directory_ + "/filler", std::ios::binary) << std::string(64 * 1024, 'x');
    }

private:
    std::string directory_;
    bool mounted_ = false;
};

// The tool writes its outputs itself, from the whole file in memory, and
// flushes nothing through the core library: a failing library flush cannot
// leave an output half-written or stale. A library call that the checks need
// failing refuses the command and keeps the earlier output.
TEST_F(WriteFailureTest, CoreLibraryFailuresNeverGiveAFalseOutput) {
    const std::vector<Writing> commands = writings(path(""));
    std::vector<std::string> expected;
    for (const Writing& w : commands) {
        const Result result = runProgram(w.args, path("run"));
        ASSERT_EQ(result.status, 0) << result.err;
        expected.push_back(fileBytes(w.output));
    }
    const struct {
        const char* failing;
        const char* fragment; // empty: the command succeeds
    } cases[] = {
        {"lumvex_core_riff_flush", ""},
        {"lumvex_core_riff_flush,lumvex_core_riff_close", ""},
        {"lumvex_core_riff_open_file", "open_file failed"},
        {"lumvex_core_riff_chunk_get_data:3+", "lumvex_core_riff_chunk_get_data failed"},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const Writing& w = commands[i];
            SCOPED_TRACE(std::string(w.what) + " with " + c.failing);
            std::ofstream(w.output) << "earlier";
            const Result result =
                runProgram(w.args, path("run"), std::string("LUMVEX_CORE_FAIL=") + c.failing);
            if (*c.fragment != '\0') {
                expectRefused(result, w, c.fragment);
                continue;
            }
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(fileBytes(w.output), expected[i]);
            EXPECT_TRUE(leftoversBeside(w.output).empty());
        }
    }
}

// Past the file-size limit every write fails: the command says so and leaves
// the earlier file. plot fails on its picture, which is larger than the
// measurement; build already on the private copy of the file it checks.
TEST_F(WriteFailureTest, FileSizeLimitFailsTheCommand) {
    for (const Writing& w : writings(path(""))) {
        SCOPED_TRACE(w.what);
        std::ofstream(w.output) << "earlier";
        const bool isPlot = w.args[0] == "plot";
        // 1 KiB blocks: the measurement fits, its picture does not; the
        // settings file does not fit at all.
        const int limit = isPlot ? 8 : 1;
        const Result result =
            runProgram(w.args, path("run"), fmt::format("trap '' XFSZ; ulimit -f {};", limit));
        expectRefused(result, w,
                      isPlot ? w.output + ": cannot write it: File too large"
                             : "cannot hold a copy of the file (File too large)");
    }
}

// The commands whose result is standard output fail when it cannot take it,
// as behind a redirection to a full disk.
TEST_F(WriteFailureTest, FullStandardOutputFailsTheCommand) {
    StoredChannel channel;
    channel.samples.assign(100, 128);
    const std::string measurement = measured({channel});
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"dump", measurement}, "lsf: the dump could not be written to standard output\n"},
        {{"dump", "--json", measurement},
         "lsf: the dump could not be written to standard output\n"},
        {{"export", measurement}, "lsf: the samples could not be written to standard output\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Result result = runProgram(c.args, path("run"), "", "/dev/full");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.message);
    }
}

// A full file system fails the writing of the output itself.
TEST_F(WriteFailureTest, FullFileSystemFailsTheCommand) {
    const FullFileSystem disk(path("full"));
    if (!disk.mounted()) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    const std::vector<Writing> commands = writings(path("full"));
    for (const Writing& w : commands) {
        std::ofstream(w.output) << "earlier";
    }
    disk.fill();
    for (const Writing& w : commands) {
        SCOPED_TRACE(w.what);
        expectRefused(runProgram(w.args, path("run")), w,
                      w.output + ": cannot write it: No space left on device");
    }
}

} // namespace
