/*
 * Checks that the environment variable LUMVEX_CORE_FAIL makes chosen library calls fail on demand.
 * Its value is a comma-separated list of function names, each alone, with ":n" for the nth call,
 * or with ":n+" for that call and the later ones. The fixture opens a fresh valid file for each
 * test, and the test then sets the variable and watches both the results and the state left
 * behind. An injected failure shows as 5 from functions that return a status and as 0 from those
 * that return a handle, id or size.
 */
#include <lumvex/core_riff.h>

#include "corelib/riff_tree.h"

#include "corelib/tests/byte_files.h"
#include "corelib/tests/damaged_files.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using riff::makeId;

class FailSeam : public testing::Test {
protected:
    // Leaves `chunk` on the first child, "ABCD", whose data is the three bytes "odd"; the tests'
    // expected texts and sizes start from that.
    void SetUp() override {
        writeBytes(path, validFile());
        ASSERT_EQ(lumvex_core_riff_open_file(path.c_str(), 1, &object), 0);
        root = lumvex_core_riff_object_get_root_chunk(object);
        chunk = lumvex_core_riff_chunk_get_child(root, 0);
        ASSERT_NE(chunk, 0U);
    }
    // Runs even when an assertion ended the test early, so the variable cannot leak into the next
    // test. It is removed before the close, which then no longer meets an injected failure.
    void TearDown() override {
        ::unsetenv("LUMVEX_CORE_FAIL");
        // Still 0 when SetUp stopped before anything was opened.
        if (object != 0) {
            lumvex_core_riff_close(object);
        }
    }

    // Overwrites an earlier value. The assertion returns from this helper only, so the test body
    // goes on after a failure here.
    void failing(const char* value) { ASSERT_EQ(::setenv("LUMVEX_CORE_FAIL", value, 1), 0); }

    // Makes one size call and one data call, which count towards any injection that names those
    // functions. It uses EXPECT because gtest's ASSERT macros need a function returning void.
    std::string text() {
        std::string data(lumvex_core_riff_chunk_get_data_size(chunk), '\0');
        EXPECT_EQ(lumvex_core_riff_chunk_get_data(chunk, data.data(),
                                                  static_cast<uint32_t>(data.size()), 0),
                  0);
        return data;
    }

    // Declared before `path`, whose initializer calls it; members are initialized in declaration
    // order.
    quellrec::testsupport::TempDir dir;
    std::filesystem::path path = dir.file("f.lsf");
    lumvex_core_riff_object object = 0;
    lumvex_core_riff_chunk root = 0;
    lumvex_core_riff_chunk chunk = 0;
};

TEST_F(FailSeam, FailsTheNumberedCallOnlyAndChangesNothing) {
    failing("lumvex_core_riff_chunk_set_data:3");
    EXPECT_EQ(lumvex_core_riff_chunk_set_data(chunk, "a", 1, 0), 0);
    EXPECT_EQ(lumvex_core_riff_chunk_set_data(chunk, "b", 1, 1), 0);
    // 5: an injected failure.
    EXPECT_EQ(lumvex_core_riff_chunk_set_data(chunk, "c", 1, 2), 5);
    // "odd" became "add" and then "abd"; the failed third write left the last byte alone.
    EXPECT_EQ(text(), "abd");
    // The fourth call is past the numbered one, so the same write now goes through.
    EXPECT_EQ(lumvex_core_riff_chunk_set_data(chunk, "c", 1, 2), 0);
    EXPECT_EQ(text(), "abc");
}

TEST_F(FailSeam, WithoutANumberEveryCallFailsAndWithAPlusEveryCallFromThatOne) {
    failing("lumvex_core_riff_chunk_get_id, lumvex_core_riff_chunk_get_next:2+");
    EXPECT_EQ(lumvex_core_riff_chunk_get_id(chunk), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_id(chunk), 0U);
    lumvex_core_riff_chunk second = lumvex_core_riff_chunk_get_next(chunk);
    // Call 1 of an entry that starts at 2 still works; the two calls below are 2 and 3.
    EXPECT_NE(second, 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_next(chunk), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_next(chunk), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_group_id(second), makeId("INST"));

    ::unsetenv("LUMVEX_CORE_FAIL");
    EXPECT_EQ(lumvex_core_riff_chunk_get_id(chunk), makeId("ABCD"));
}

TEST_F(FailSeam, CountsAfreshWhenTheValueChanges) {
    failing("lumvex_core_riff_chunk_get_data_size:2");
    EXPECT_EQ(lumvex_core_riff_chunk_get_data_size(chunk), 3U);
    // The trailing space makes the value a different string but leaves the entry's meaning alone.
    // Had the count gone on, the next call would be the second and return 0.
    failing("lumvex_core_riff_chunk_get_data_size:2 ");
    EXPECT_EQ(lumvex_core_riff_chunk_get_data_size(chunk), 3U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_data_size(chunk), 0U);
}

// The library does not search the environment on every call; it must still
// see the variable come, move and go, however the environment changes.
TEST_F(FailSeam, FollowsTheVariableThroughOtherChangesOfTheEnvironment) {
    // Set before the variable under test, so that removing it later shifts that one's place in the
    // environment.
    ASSERT_EQ(::setenv("QUELLREC_SEAM_TEST", "1", 1), 0);
    failing("lumvex_core_riff_chunk_get_id:2+");
    EXPECT_EQ(lumvex_core_riff_chunk_get_id(chunk), makeId("ABCD"));
    // Removing an entry before the variable moves it down; its count goes on.
    ASSERT_EQ(::unsetenv("QUELLREC_SEAM_TEST"), 0);
    // Call 2 of "2+". A count restarted by the shift would make this call 1 and return the id.
    EXPECT_EQ(lumvex_core_riff_chunk_get_id(chunk), 0U);
    // Entries added after it leave it as it was.
    ASSERT_EQ(::setenv("QUELLREC_SEAM_TEST", "2", 1), 0);
    EXPECT_EQ(lumvex_core_riff_chunk_get_id(chunk), 0U);
    ASSERT_EQ(::unsetenv("LUMVEX_CORE_FAIL"), 0);
    EXPECT_EQ(lumvex_core_riff_chunk_get_id(chunk), makeId("ABCD"));
    // putenv puts this very array into the environment instead of copying it, so it has to be
    // writable and outlive the call.
    static char entry[] = "LUMVEX_CORE_FAIL=lumvex_core_riff_chunk_get_id";
    ASSERT_EQ(::putenv(entry), 0);
    EXPECT_EQ(lumvex_core_riff_chunk_get_id(chunk), 0U);
    ASSERT_EQ(::unsetenv("LUMVEX_CORE_FAIL"), 0);
    // TearDown removes only the library's variable, so this one has to go here.
    ASSERT_EQ(::unsetenv("QUELLREC_SEAM_TEST"), 0);
    EXPECT_EQ(lumvex_core_riff_chunk_get_id(chunk), makeId("ABCD"));
}

TEST_F(FailSeam, IgnoresMalformedEntriesWithAWarning) {
    // Capturing starts before the variable is set, so that a warning is caught whenever the value
    // is read.
    testing::internal::CaptureStderr();
    failing("nonsense,lumvex_core_riff_flush:0,lumvex_core_riff_flush:x,,"
            "lumvex_core_riff_chunk_remove:1");
    // Neither flush entry is usable, a number of 0 and one that is no number, so flush works; the
    // valid entry after them still takes effect.
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(lumvex_core_riff_chunk_remove(chunk), 5);
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("\"nonsense\""), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("\"lumvex_core_riff_flush:0\""), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("\"lumvex_core_riff_flush:x\""), std::string::npos) << warnings;
    EXPECT_EQ(lumvex_core_riff_chunk_get_child(root, 0), chunk);
}

TEST_F(FailSeam, FailedOpenOpensNothingAndFailedCloseStillCloses) {
    failing("lumvex_core_riff_open_file:1,lumvex_core_riff_close:1");
    // Starts as nonzero so that the 0 below proves that the failed open wrote the handle.
    lumvex_core_riff_object other = 1;
    EXPECT_EQ(lumvex_core_riff_open_file(path.c_str(), 1, &other), 5);
    EXPECT_EQ(other, 0U);
    // Only call 1 is named, so the second open succeeds and leaves a real object for the failing
    // close.
    ASSERT_EQ(lumvex_core_riff_open_file(path.c_str(), 1, &other), 0);
    // Released all the same: the leak checker of the sanitized build would tell otherwise.
    EXPECT_EQ(lumvex_core_riff_close(other), 5);
}

TEST_F(FailSeam, FailedFlushWritesNothingAndALaterFlushCatchesUp) {
    failing("lumvex_core_riff_flush:1");
    // Changes only the tree in memory; the failed flush must keep this change pending for the next
    // one.
    ASSERT_NE(lumvex_core_riff_chunk_add_data_chunk(root, makeId("NEW "), "n", 1), 0U);
    EXPECT_EQ(lumvex_core_riff_flush(object), 5);
    EXPECT_EQ(readBytes(path), validFile());
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    // Built separately from the same start, so the comparison does not depend on the object under
    // test.
    riff::Tree expected = riff::Tree::parse(validFile());
    expected.root().addText(makeId("NEW "), "n");
    EXPECT_EQ(readBytes(path), expected.serialize());
}

TEST_F(FailSeam, ReachesTheOtherFunctionsToo) {
    failing("lumvex_core_riff_open_asset,lumvex_core_riff_object_get_root_chunk,"
            "lumvex_core_riff_chunk_get_child,lumvex_core_riff_chunk_get_group_id,"
            "lumvex_core_riff_chunk_get_data,lumvex_core_riff_chunk_set_data_size,"
            "lumvex_core_riff_chunk_add_data_chunk");
    char byte;
    lumvex_core_riff_object other = 0;
    EXPECT_EQ(lumvex_core_riff_open_asset("x", &other), 5);
    EXPECT_EQ(lumvex_core_riff_object_get_root_chunk(object), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_child(root, 0), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_group_id(root), 0U);
    EXPECT_EQ(lumvex_core_riff_chunk_get_data(chunk, &byte, 1, 0), 5);
    EXPECT_EQ(lumvex_core_riff_chunk_set_data_size(chunk, 1), 5);
    EXPECT_EQ(lumvex_core_riff_chunk_add_data_chunk(root, makeId("NEW "), "n", 1), 0U);
    ::unsetenv("LUMVEX_CORE_FAIL");
    // Still 3 shows that the refused resize to 1 changed nothing; the flush below shows the same
    // for the refused new chunk.
    EXPECT_EQ(lumvex_core_riff_chunk_get_data_size(chunk), 3U);
    EXPECT_EQ(lumvex_core_riff_flush(object), 0);
    EXPECT_EQ(readBytes(path), validFile());
}

} // namespace
