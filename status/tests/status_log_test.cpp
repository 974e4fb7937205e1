/*
 * Checks what StatusLog leaves on disk: one JSON record, compared byte for byte, that the next
 * successful write replaces. The tests prepare the path in a fresh temporary directory, construct
 * the log, which empties a file already there, then write and read the file back. Failed writes
 * must not throw and must leave the earlier content alone, while construction throws if the path's
 * state cannot be determined. Links, directories and missing parents at the path are covered too.
 */
#include "status/status_log.h"

#include "testsupport/files.h"
#include "testsupport/temp_dir.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using namespace quellrec::status;

using quellrec::testsupport::readFile;
using quellrec::testsupport::TempDir;
using quellrec::testsupport::writeFile;

class StatusLogTest : public ::testing::Test {
protected:
    TempDir dir;
    // Names the file without creating it, so each test decides what stands at the path before the
    // log is constructed.
    std::string path = (dir.path() / "statuslog.txt").string();
};

struct RecordCase {
    const char* label;
    StatusLevel level;
    std::int32_t id;
    std::string text;
    // Without a list the record has no VALUES member; an empty list gives "VALUES":[[]].
    std::optional<std::vector<std::string>> values;
    std::string expected;
};

// VALUES starts with an empty array, so the list "a", "b" becomes three elements, with INDEX 0 and
// 1 on the last two. The text with a NUL byte is given its length of 3, or it would end after "a".
// Levels 5 and -1 lie outside the enumeration and are written as ERROR. Control characters below
// 0x20 are escaped, while the slash, 0x7f and valid UTF-8 stay as they are.
const RecordCase recordCases[] = {
    {"info without values", StatusLevel::Info, 1050066, "Looking for hardware", std::nullopt,
     R"({"LMID":"1050066","STATUS":"INFO","TEXT":"Looking for hardware"})"},
    {"error with two values",
     StatusLevel::Error,
     1050071,
     "E",
     {{"a", "b"}},
     R"({"LMID":"1050071","STATUS":"ERROR","TEXT":"E","VALUES":[[],{"INDEX":"0","VALUE":"a"},{"INDEX":"1","VALUE":"b"}]})"},
    {"warning", StatusLevel::Warning, 1049477, "No suitable instrument found.", std::nullopt,
     R"({"LMID":"1049477","STATUS":"WARNING","TEXT":"No suitable instrument found."})"},
    {"unknown level", static_cast<StatusLevel>(5), 1, "x", std::nullopt,
     R"({"LMID":"1","STATUS":"ERROR","TEXT":"x"})"},
    {"negative level", static_cast<StatusLevel>(-1), 1, "x", std::nullopt,
     R"({"LMID":"1","STATUS":"ERROR","TEXT":"x"})"},
    {"negative identifier", StatusLevel::Info, -12, "x", std::nullopt,
     R"({"LMID":"-12","STATUS":"INFO","TEXT":"x"})"},
    {"zero identifier and empty text", StatusLevel::Info, 0, "", std::nullopt,
     R"({"LMID":"0","STATUS":"INFO","TEXT":""})"},
    {"extreme identifiers",
     StatusLevel::Info,
     INT32_MIN,
     "x",
     {{}},
     R"({"LMID":"-2147483648","STATUS":"INFO","TEXT":"x","VALUES":[[]]})"},
    {"empty value list",
     StatusLevel::Info,
     2147483647,
     "x",
     {{}},
     R"({"LMID":"2147483647","STATUS":"INFO","TEXT":"x","VALUES":[[]]})"},
    {"three values, one empty",
     StatusLevel::Info,
     7,
     "x",
     {{"p", "", "r"}},
     R"({"LMID":"7","STATUS":"INFO","TEXT":"x","VALUES":[[],{"INDEX":"0","VALUE":"p"},)"
     R"({"INDEX":"1","VALUE":""},{"INDEX":"2","VALUE":"r"}]})"},
    {"escapes", StatusLevel::Info, 1, std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f", 14),
     std::nullopt,
     "{\"LMID\":\"1\",\"STATUS\":\"INFO\",\"TEXT\":\"q\\\"b\\\\s/\\b\\f\\n\\r\\t"
     "\\u0001\\u001f\x7f\"}"},
    {"NUL byte", StatusLevel::Info, 1, std::string("a\0b", 3), std::nullopt,
     R"({"LMID":"1","STATUS":"INFO","TEXT":"a\u0000b"})"},
    {"escapes in a value",
     StatusLevel::Error,
     1050071,
     "Exception\"x\"",
     {{"line\none"}},
     R"({"LMID":"1050071","STATUS":"ERROR","TEXT":"Exception\"x\"","VALUES":[[],)"
     R"({"INDEX":"0","VALUE":"line\none"}]})"},
    {"UTF-8 verbatim",
     StatusLevel::Info,
     1,
     "Messger\xc3\xa4t \xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\xb4",
     {{"\xc3\xa9"}},
     "{\"LMID\":\"1\",\"STATUS\":\"INFO\",\"TEXT\":\"Messger\xc3\xa4t \xc3\xa9 \xe2\x82\xac "
     "\xf0\x9f\x94\xb4\",\"VALUES\":[[],{\"INDEX\":\"0\",\"VALUE\":\"\xc3\xa9\"}]}"},
};

TEST_F(StatusLogTest, WritesRecordsByteForByte) {
    for (const RecordCase& c : recordCases) {
        SCOPED_TRACE(c.label);
        // A new log for each row empties the file, so a write that failed would show as an empty
        // file and not as the row before.
        StatusLog log(path);
        if (c.values) {
            log.write(c.level, c.id, c.text, *c.values);
        } else {
            log.write(c.level, c.id, c.text);
        }
        EXPECT_EQ(readFile(path), c.expected);
    }
}

TEST_F(StatusLogTest, KeepsOnlyTheLatestRecord) {
    StatusLog log(path);
    // Longer than the second record, so that any bytes left over from it would show.
    log.write(StatusLevel::Info, 1, "a much longer first record text", {"with", "values"});
    log.write(StatusLevel::Info, 2, "b");
    EXPECT_EQ(readFile(path), R"({"LMID":"2","STATUS":"INFO","TEXT":"b"})");
}

TEST_F(StatusLogTest, InvalidUtf8IsNotWrittenAndKeepsTheEarlierRecord) {
    const std::string earlier = R"({"LMID":"1","STATUS":"INFO","TEXT":"ok"})";
    // In turn: a byte that is never valid, a lead byte at the end, a lead byte without its
    // continuation, an encoded surrogate (U+D800) and an overlong form of "/".
    const std::string invalid[] = {"\xff", "ab\xc3", "\xc3\x28", "\xed\xa0\x80", "\xc0\xaf"};
    StatusLog log(path);
    for (const std::string& bad : invalid) {
        log.write(StatusLevel::Info, 1, "ok");
        EXPECT_NO_THROW(log.write(StatusLevel::Error, 2, bad));
        EXPECT_EQ(readFile(path), earlier);
        // Here the text is valid and only the second value is not, which must still stop the whole
        // record.
        EXPECT_NO_THROW(log.write(StatusLevel::Error, 2, "fine", {"x", bad}));
        EXPECT_EQ(readFile(path), earlier);
    }
}

TEST_F(StatusLogTest, ConstructionEmptiesAnEarlierFileEvenWithoutRecords) {
    writeFile(path, R"({"LMID":"9","STATUS":"INFO","TEXT":"earlier run"})");
    StatusLog log(path);
    // Fatal, because file_size throws when the file is missing.
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(StatusLogTest, ConstructionFollowsASymbolicLink) {
    const fs::path target = dir.path() / "target.txt";
    writeFile(target, "earlier");
    fs::create_symlink(target, path);
    StatusLog log(path);
    EXPECT_TRUE(fs::is_symlink(path));
    // The truncation reaches the target; replacing the link by a new file would leave the seven
    // bytes of "earlier" there.
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(StatusLogTest, RecordsGoThroughALinkToAFile) {
    const fs::path target = dir.path() / "target.txt";
    writeFile(target, "earlier run's record, longer than the new one");
    fs::create_symlink(target, path);
    StatusLog log(path);
    log.write(StatusLevel::Info, 1, "x");
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(readFile(target), R"({"LMID":"1","STATUS":"INFO","TEXT":"x"})");
}

// A link planted at the status file's name, leading to a file that does not exist yet (as one
// to a system file's place would): a logger run as root must not create it.
TEST_F(StatusLogTest, ALinkThatLeadsNowhereMakesNoFileWhereItPoints) {
    const fs::path target = dir.path() / "planted-target";
    fs::create_symlink(target, path);
    StatusLog log(path);
    EXPECT_NO_THROW(log.write(StatusLevel::Info, 1, "x"));
    EXPECT_NO_THROW(log.write(StatusLevel::Error, 2, "y", {"z"}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    // The link itself must still be there and not be replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
}

TEST_F(StatusLogTest, FileIsCreatedOnlyByTheFirstRecord) {
    StatusLog log(path);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    log.write(StatusLevel::Info, 1, "x");
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(StatusLogTest, NewFileGetsDefaultPermissionsLessTheUmask) {
    // The umask belongs to the whole process, so it is put back before the check. New files start
    // from 0666, and 0666 without 027 is 0640: read and write for the owner, read for the group.
    const mode_t previous = umask(027);
    {
        StatusLog log(path);
        log.write(StatusLevel::Info, 1, "x");
    }
    umask(previous);
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(StatusLogTest, MissingDirectoryWritesNothingAndReportsNothing) {
    const fs::path missing = dir.path() / "missing" / "statuslog.txt";
    StatusLog log(missing.string());
    EXPECT_NO_THROW(log.write(StatusLevel::Info, 1, "x"));
    EXPECT_NO_THROW(log.write(StatusLevel::Error, 2, "y", {"z"}));
    // The log must not create the missing parent directory either.
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(StatusLogTest, DirectoryAtThePathStaysUntouched) {
    fs::create_directory(path);
    // The file inside would reveal it if the directory were removed or replaced.
    writeFile(fs::path(path) / "inside", "kept");
    StatusLog log(path);
    EXPECT_NO_THROW(log.write(StatusLevel::Info, 1, "x"));
    EXPECT_NO_THROW(log.write(StatusLevel::Error, 2, "y", {"z"}));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(readFile(fs::path(path) / "inside"), "kept");
}

TEST_F(StatusLogTest, UnreadablePathStatusFailsTheConstruction) {
    // A symbolic link to itself cannot be resolved (ELOOP): that is no "path does not exist".
    fs::create_symlink("statuslog.txt", path);
    // The log needs a name here: StatusLog(path) as a statement would declare a variable called
    // path.
    EXPECT_THROW(StatusLog log(path), fs::filesystem_error);
}

TEST_F(StatusLogTest, KeepsItsOwnCopyOfThePath) {
    // The temporary string is gone after this line, so a log that kept a view or reference would
    // write through a dangling one.
    auto log = std::make_unique<StatusLog>(std::string(path));
    log->write(StatusLevel::Info, 1, "x");
    EXPECT_EQ(readFile(path), R"({"LMID":"1","STATUS":"INFO","TEXT":"x"})");
}

} // namespace
