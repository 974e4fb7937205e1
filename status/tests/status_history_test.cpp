/*
 * Checks how a status record becomes one line of text for the systemd journal, and when that line
 * goes to standard error. A table drives historyLine on its own, and isJournalStream is tried with
 * open files and "DEVICE:INODE" texts. The StatusLog tests join the two: they capture standard
 * error, put the capture file's identity into JOURNAL_STREAM, write records, and compare both the
 * captured text and the status file.
 */
#include "status/status_history.h"
#include "status/status_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/files.h"
#include "testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using namespace quellrec::status;
using quellrec::testsupport::readFile;
using quellrec::testsupport::TempDir;

struct LineCase {
    const char* label;
    StatusLevel level;
    std::int32_t id;
    std::string text;
    // No value here leaves VALUES out of the line, while an empty list still prints "VALUES []".
    std::optional<std::vector<std::string>> values;
    std::string explanation;
    std::string plain;  // without the journal's priority
    std::string prefix; // the priority in front of it for the journal
};

// A level outside the enumeration, such as 5, counts as an error in both the word and the
// priority. The text with control characters is built with its length of 10, because a plain
// literal would end at its NUL byte. With an empty text the separating spaces stay, hence the two
// spaces in "INFO 0  VALUES []".
const LineCase lineCases[] = {
    {"info without values", StatusLevel::Info, 1050066, "Looking for hardware", std::nullopt, "",
     "INFO 1050066 Looking for hardware\n", "<6>"},
    {"info with a value",
     StatusLevel::Info,
     1050067,
     "Found awg : SIM-AWG",
     {{"SIM-AWG"}},
     "",
     "INFO 1050067 Found awg : SIM-AWG VALUES [\"SIM-AWG\"]\n",
     "<6>"},
    {"warning", StatusLevel::Warning, 1049477, "No suitable instrument found.", std::nullopt, "",
     "WARNING 1049477 No suitable instrument found.\n", "<4>"},
    {"error with two values",
     StatusLevel::Error,
     1050071,
     "Exceptionboom",
     {{"boom", "a \"quoted\" b"}},
     "",
     "ERROR 1050071 Exceptionboom VALUES [\"boom\",\"a \\\"quoted\\\" b\"]\n",
     "<3>"},
    {"error with its explanation after the values",
     StatusLevel::Error,
     1050071,
     "Exceptionmap::at",
     {{"map::at"}},
     "channel 2: no sample rate\n(field 12)",
     "ERROR 1050071 Exceptionmap::at VALUES [\"map::at\"] EXPLANATION channel 2: no sample "
     "rate\\n(field 12)\n",
     "<3>"},
    {"explanation without values", StatusLevel::Error, 1, "Exception", std::nullopt, "why",
     "ERROR 1 Exception EXPLANATION why\n", "<3>"},
    {"unknown level is an error", static_cast<StatusLevel>(5), -12, "x", std::nullopt, "",
     "ERROR -12 x\n", "<3>"},
    {"empty value list", StatusLevel::Info, 0, "", {{}}, "", "INFO 0  VALUES []\n", "<6>"},
    // Line breaks and other control characters would split or garble the journal's line.
    {"control characters escaped", StatusLevel::Error, 1, std::string("a\nb\r\tc\x01\x7f\0d", 10),
     std::nullopt, "", "ERROR 1 a\\nb\\r\\tc\\x01\\x7f\\x00d\n", "<3>"},
    {"UTF-8 kept, invalid value bytes replaced",
     StatusLevel::Info,
     1,
     "Messger\xc3\xa4t",
     {{"\xff"}},
     "",
     "INFO 1 Messger\xc3\xa4t VALUES [\"\xef\xbf\xbd\"]\n",
     "<6>"},
};

TEST(HistoryLine, IsOneLineWithLevelIdTextAndValues) {
    for (const LineCase& c : lineCases) {
        SCOPED_TRACE(c.label);
        // Null says there is no list, which differs from a pointer to an empty one. The pointer
        // refers to the row itself and so outlives both calls.
        const std::vector<std::string>* values = c.values ? &*c.values : nullptr;
        EXPECT_EQ(historyLine(c.level, c.id, c.text, values, c.explanation, false), c.plain);
        EXPECT_EQ(historyLine(c.level, c.id, c.text, values, c.explanation, true),
                  c.prefix + c.plain);
    }
}

// "DEVICE:INODE" of a file.
std::string streamId(int fd) {
    // Zeroed first, since EXPECT_EQ does not stop the function: if fstat fails, the result is
    // "0:0" and not made of indeterminate values.
    struct stat status {};
    EXPECT_EQ(::fstat(fd, &status), 0);
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// Holds two open files of one directory, so their identities share the device and differ in the
// inode.
class JournalStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        fd = ::open((dir.path() / "stream").c_str(), O_WRONLY | O_CREAT, 0600);
        other = ::open((dir.path() / "other").c_str(), O_WRONLY | O_CREAT, 0600);
        // A fatal failure here skips the test's body, but TearDown still runs; closing a
        // descriptor left at -1 just fails.
        ASSERT_GE(fd, 0);
        ASSERT_GE(other, 0);
    }
    void TearDown() override {
        ::close(fd);
        ::close(other);
    }

    TempDir dir;
    int fd = -1;
    int other = -1;
};

TEST_F(JournalStreamTest, OnlyTheNamedFileIsTheJournal) {
    const std::string own = streamId(fd);
    EXPECT_TRUE(isJournalStream(fd, own.c_str()));
    const std::string device = own.substr(0, own.find(':'));
    struct Case {
        const char* label;
        std::string value;
    };
    // Number parsers such as strtoull skip leading spaces, take a sign and stop at the first other
    // character, so these near misses check that the whole text must match.
    const Case refused[] = {
        {"another file", streamId(other)},   {"no inode", device},
        {"text after the inode", own + "x"}, {"a space after the inode", own + " "},
        {"a space in front", " " + own},     {"a sign in front", "+" + own},
        {"not numbers", "dev:ino"},          {"empty", ""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(isJournalStream(fd, c.value.c_str()));
    }
    // Null is what getenv gives for an unset variable.
    EXPECT_FALSE(isJournalStream(fd, nullptr));
    // No file can be open at -1, so even a well-formed name is refused.
    EXPECT_FALSE(isJournalStream(-1, own.c_str()));
}

// The log's records on standard error, read through gtest's capture of the stream (a file
// that JOURNAL_STREAM can name).
class StatusLogHistoryTest : public ::testing::Test {
protected:
    // Cleared so that a later test in the same process does not take its standard error for the
    // journal.
    void TearDown() override { ::unsetenv("JOURNAL_STREAM"); }

    // Writes three records to the log at `at` (one with an explanation) and returns what
    // reached standard error.
    std::string writeThree(bool namedAsJournal, const std::string& at) {
        // The capture has to start first: it points descriptor 2 at a temporary file, and streamId
        // below must name that file and not the former stream.
        testing::internal::CaptureStderr();
        if (namedAsJournal) {
            ::setenv("JOURNAL_STREAM", streamId(STDERR_FILENO).c_str(), 1);
        } else {
            ::unsetenv("JOURNAL_STREAM");
        }
        {
            // Constructed after the variable is set or cleared, and destroyed before the capture
            // is read.
            StatusLog log(at);
            log.write(StatusLevel::Info, 1050066, "Looking for hardware");
            log.write(StatusLevel::Info, 1050067, "Found awg : SIM-AWG", {"SIM-AWG"});
            log.write(StatusLevel::Error, 1050071, "Exceptionmap::at", {"map::at"},
                      "channel 2: no sample rate");
        }
        return testing::internal::GetCapturedStderr();
    }

    TempDir dir;
    std::string path = (dir.path() / "statuslog.txt").string();
};

// The last of writeThree's records as the file holds it. VALUES opens with an empty array, and the
// values follow as objects numbered from 0.
const std::string errorRecord = R"({"LMID":"1050071","STATUS":"ERROR","TEXT":"Exceptionmap::at",)"
                                R"("VALUES":[[],{"INDEX":"0","VALUE":"map::at"}]})";

// Elsewhere than in the journal the records are the status file's alone, and the explanation
// is never in the file.
TEST_F(StatusLogHistoryTest, WithoutTheJournalStandardErrorGetsNothing) {
    EXPECT_EQ(writeThree(false, path), "");
    EXPECT_EQ(readFile(path), errorRecord);
    // Also when the records cannot be saved.
    EXPECT_EQ(writeThree(false, (dir.path() / "missing" / "statuslog.txt").string()), "");
}

TEST_F(StatusLogHistoryTest, TheJournalGetsEveryRecordWithItsPriorityAndExplanation) {
    EXPECT_EQ(writeThree(true, path),
              "<6>INFO 1050066 Looking for hardware\n"
              "<6>INFO 1050067 Found awg : SIM-AWG VALUES [\"SIM-AWG\"]\n"
              "<3>ERROR 1050071 Exceptionmap::at VALUES [\"map::at\"] EXPLANATION channel 2: "
              "no sample rate\n");
    EXPECT_EQ(readFile(path), errorRecord);
}

// A record that does not reach the file is still the journal's, and a warning says why.
TEST_F(StatusLogHistoryTest, TheJournalIsWarnedOfEachRecordNotSaved) {
    const std::string unsaved = (dir.path() / "missing" / "statuslog.txt").string();
    // The parent directory is absent, so opening fails with ENOENT, whose standard text ends the
    // warning.
    const std::string warning = "<4>WARNING the status record could not be written to " + unsaved +
                                ": No such file or directory\n";
    // Each record's own line comes first and its warning directly after, so three records give six
    // lines.
    EXPECT_EQ(writeThree(true, unsaved),
              "<6>INFO 1050066 Looking for hardware\n" + warning +
                  "<6>INFO 1050067 Found awg : SIM-AWG VALUES [\"SIM-AWG\"]\n" + warning +
                  "<3>ERROR 1050071 Exceptionmap::at VALUES [\"map::at\"] EXPLANATION channel "
                  "2: no sample rate\n" +
                  warning);
    EXPECT_FALSE(fs::exists(unsaved));

    // A record that cannot be serialised says so; the file keeps the record before it.
    testing::internal::CaptureStderr();
    ::setenv("JOURNAL_STREAM", streamId(STDERR_FILENO).c_str(), 1);
    {
        StatusLog log(path);
        log.write(StatusLevel::Info, 1050066, "Looking for hardware");
        // The byte 0xff occurs in no valid UTF-8, so the JSON library refuses the record.
        log.write(StatusLevel::Info, 1050067, "Found awg : \xff", {"\xff"});
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // Searched for, not compared whole, because the library's message goes on with details of the
    // byte and other lines share the stream.
    EXPECT_NE(err.find("<4>WARNING the status record could not be written to " + path +
                       ": [json.exception.type_error.316] invalid UTF-8 byte"),
              std::string::npos)
        << err;
    EXPECT_EQ(readFile(path),
              R"({"LMID":"1050066","STATUS":"INFO","TEXT":"Looking for hardware"})");
}

} // namespace
