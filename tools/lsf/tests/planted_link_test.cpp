#include "measurement_fixture.h"

#include <filesystem>
#include <fmt/format.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace quellrec::tools::lsf;
namespace fs = std::filesystem;

// A directory that a group shares, where another member may put a link at
// any name: the victim's private file elsewhere must never be written
// through one, whatever name the link takes.
class PlantedLinkTest : public MeasurementTest {
protected:
    void SetUp() override {
        fs::create_directories(path("home"));
        victim_ = writeFile("home/private.txt", "the victim's own data\n");
        fs::permissions(victim_, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_directories(path("shared"));
        ::chmod(path("shared").c_str(), 02770);
        fs::create_directories(path("inputs/night"));
        night_ = measured({eightBitChannel()},
                          "inputs/night/2026-12-31T05-00-00-000000001+0000_4711.lsf");
        measured({eightBitChannel()}, "inputs/night/2026-12-31T05-00-10-000000001+0000_4711.lsf",
                 "2026-12-31T05:00:10.000000001+0000");
        description_ = writeFile("inputs/d.json", "{}");
    }

    // Names beside `output` that a writer might take for its temporary file:
    // fixed suffixes, hidden ones, and ones made of the process number.
    static std::vector<std::string> guessableNames(const std::string& output) {
        const fs::path target(output);
        const std::string dir = target.parent_path().string() + "/";
        const std::string name = target.filename().string();
        const int pid = static_cast<int>(::getpid());
        return {
            output + ".partial",
            dir + "." + name + ".partial",
            output + ".tmp",
            dir + "." + name + ".tmp",
            output + "~",
            output + ".new",
            fmt::format("{}.{}", output, pid),
            fmt::format("{}.partial.{}", output, pid),
            fmt::format("{}.{}.{}", dir, name, pid),
            fmt::format("{}.partial-{}", output, pid),
        };
    }

    // A link to the victim's file, made by "another user" where the test may
    // give it one (as root).
    void plant(const std::string& at) const {
        fs::create_symlink(victim_, at);
        if (::geteuid() == 0) {
            ::lchown(at.c_str(), 65534, 65534);
        }
    }

    std::string victim_;
    std::string night_;
    std::string description_;
};

TEST_F(PlantedLinkTest, NoLinkBesideTheOutputIsWrittenThrough) {
    const std::string shared = path("shared");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {"build",
         {"build", description_, "-o", shared + "/settings.lsf"},
         shared + "/settings.lsf"},
        {"plot", {"plot", night_, "-o", shared + "/picture.svg"}, shared + "/picture.svg"},
        {"trend",
         {"trend", path("inputs/night"), "-o", shared + "/trend.svg"},
         shared + "/trend.svg"},
        {"export -o",
         {"export", "-o", shared, night_},
         shared + "/2026-12-31T05-00-00-000000001+0000_4711.csv"},
        {"metrics",
         {"metrics", path("inputs/night"), "-o", shared + "/ring.prom"},
         shared + "/ring.prom"},
#ifdef QUELLREC_LSF_HDF5
        {"export --hdf5", {"export", "--hdf5", shared + "/night.h5", night_}, shared + "/night.h5"},
#endif
    };
    const std::string victimBefore = fileBytes(victim_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> planted = guessableNames(c.output);
        std::set<std::string> expected = entriesOf(shared);
        expected.insert(fs::path(c.output).filename().string());
        for (const std::string& at : planted) {
            plant(at);
            expected.insert(fs::path(at).filename().string());
        }
        // A link at the output's own name is replaced, not followed, too.
        plant(c.output);

        const Result result = run(c.args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(fileBytes(victim_), victimBefore);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.output)));
        EXPECT_GT(fs::file_size(c.output), 0U);
        for (const std::string& at : planted) {
            SCOPED_TRACE(at);
            ASSERT_TRUE(fs::is_symlink(fs::symlink_status(at)));
            EXPECT_EQ(fs::read_symlink(at), victim_);
        }
        // Nothing new beside the output but what was planted: the temporary
        // file went into the output.
        EXPECT_EQ(entriesOf(shared), expected);
    }
    EXPECT_EQ(fs::status(victim_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The output gets the mode a file made with the user's umask gets, so that
// those who may read the directory may read it, as before.
TEST_F(PlantedLinkTest, TheOutputHasTheModeOfTheUmask) {
    const mode_t before = ::umask(027);
    const Result result = run({"plot", night_, "-o", path("shared/picture.svg")});
    ::umask(before);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(fs::status(path("shared/picture.svg")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

} // namespace
