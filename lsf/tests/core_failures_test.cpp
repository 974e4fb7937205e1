// How failures of the core library's calls surface: exception texts,
// write-back failures at destruction, and what stays written.

#include "lsf/lsf.h"
#include "lsf/tests/file_fixture.h"
#include "lsf/tests/load_error.h"
#include "lsf/tests/support/core_failure.h"
#include "lsf/tests/support/lsf_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quellrec::lsf::test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

using namespace quellrec::lsf;

// Every record filled here holds one entry with the same first number, 2, and a second number from
// 1 to 6 that no other record has. The bytes found in a chunk therefore tell which record they
// came from, which the write-back tests rely on.
ScopeLayout oneOfEach() {
    ScopeLayout scope;
    scope.samplerCurrent = {{2, 1}};
    scope.samplerNext = {{2, 2}};
    scope.triggerCurrent = {{2, 3}};
    scope.triggerNext = {{2, 4}};
    ChannelLayout channel;
    channel.samplerCurrent = {{2, 5}};
    channel.samplerNext = {{2, 6}};
    scope.channels = {channel};
    scope.triggerInputs = {{1, {}, {}, {}}};
    return scope;
}

// Each test starts from a freshly written file and makes library calls fail through a CoreFailure,
// which acts from its construction to the end of its block. Where it is declared therefore decides
// which calls can fail: usually after open(), so that the load itself succeeds.
class FailingCalls : public FileFixture {
protected:
    void SetUp() override { write(FileLayout{oneOfEach(), GeneratorLayout{}, {}}); }
    std::string loadErrorWith(const std::string& rules) {
        // Ends when the helper returns, so a test can load several times, each time with a
        // different failing call.
        CoreFailure failure(rules);
        return loadError(path());
    }
    // Returned by value because findList points into a temporary tree that is gone after this
    // statement. The file must have an INST list, as the result is dereferenced at once.
    Chunk flushedScope(LSF& lsf) { return *flushed(lsf).findList("INST"); }
};

TEST_F(FailingCalls, LoadFailuresNameTheCall) {
    EXPECT_EQ(loadErrorWith("lumvex_core_riff_open_file"), "open_file failed");
    // The number after the colon picks which call fails, here the third read, so the load is
    // already under way when it stops.
    EXPECT_EQ(loadErrorWith("lumvex_core_riff_chunk_get_data:3"),
              "lumvex_core_riff_chunk_get_data failed");
    // The missing root fails with an empty text; the explanation says what is missing.
    CoreFailure noRoot("lumvex_core_riff_object_get_root_chunk");
    const LoadFailureText failure = loadFailure(path());
    EXPECT_EQ(failure.text, "");
    EXPECT_EQ(failure.explanation, path().string() + ": the file has no root chunk");
}

// A file the core library refuses although it reads well: no operating-system error and no
// fault in the layout to give.
TEST_F(FailingCalls, ARefusedOpenOfAReadableFileSaysSo) {
    CoreFailure refused("lumvex_core_riff_open_file");
    const LoadFailureText failure = loadFailure(path());
    EXPECT_EQ(failure.text, "open_file failed");
    EXPECT_EQ(failure.explanation, path().string() + ": the core library refused it");
}

TEST_F(FailingCalls, TimeThatCannotBeRemovedFailsTheLoad) {
    Chunk root = fileRoot(FileLayout{oneOfEach(), {}, {}});
    // The load calls remove for this empty TIME chunk, so the tree is built by hand to hold one
    // before it replaces the file from SetUp.
    root.children[0].children.push_back(dataChunk("TIME", {}));
    writeTree(path(), root);
    EXPECT_EQ(loadErrorWith("lumvex_core_riff_chunk_remove"),
              "lumvex_core_riff_chunk_remove failed");
}

TEST_F(FailingCalls, WriteDataFailuresNameTheCall) {
    auto lsf = open();
    auto& scope = *lsf->scopeSection();
    // Succeeds before any failure is set up, so that the calls in the loop change a time that is
    // already there and go through set_data_size and set_data.
    scope.setTime("first");
    const std::pair<const char*, const char*> cases[] = {
        {"lumvex_core_riff_chunk_set_data_size", "lumvex_core_riff_chunk_set_data_size failed"},
        {"lumvex_core_riff_chunk_set_data", "lumvex_core_riff_chunk_set_data failed"},
    };
    for (const auto& [rules, text] : cases) {
        CoreFailure failure(rules);
        try {
            scope.setTime("second");
            ADD_FAILURE() << rules;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
    // A sample rate that the layout did not give needs a new chunk, so this setter fails in the
    // adding call and not in the two above.
    CoreFailure failure("lumvex_core_riff_chunk_add_data_chunk");
    try {
        scope.channels()[0].setSampleRate(1.0);
        ADD_FAILURE() << "added";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "lumvex_core_riff_chunk_add_data_chunk failed");
    }
}

TEST_F(FailingCalls, FailedFlushIsReportedAndLeavesTheFileAsItWas) {
    auto lsf = open();
    lsf->scopeSection()->setTime("unflushed");
    // Read from the file on disk, so it does not yet hold the time that was just set.
    const auto before = readTree(path());
    {
        CoreFailure failure("lumvex_core_riff_flush");
        try {
            lsf->flush();
            ADD_FAILURE() << "a failed flush returned normally";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "lumvex_core_riff_flush failed");
        }
    }
    EXPECT_EQ(readTree(path()), before);
    // The failure ended with the block above. This second flush writes the time, which shows that
    // the failed one did not drop the pending change, and that the equality just checked was not
    // true merely because nothing had changed.
    lsf->flush();
    EXPECT_NE(readTree(path()), before);
}

TEST_F(FailingCalls, FailedWriteBackAtDestructionPrintsTheKindsText) {
    auto lsf = open();
    auto channel = lsf->scopeSection()->list();
    const std::pair<const char*, const char*> cases[] = {
        {"lumvex_core_riff_chunk_set_data_size", "Error SA setData\n"},
        {"lumvex_core_riff_chunk_set_data", "Error SA setData\n"},
    };
    for (const auto& [rules, text] : cases) {
        auto sampler = std::make_unique<SamplerRecord>(findChild(*channel, riffId("SACU")));
        auto trigger = std::make_unique<TriggerRecord>(findChild(*channel, riffId("TRCU")));
        // The generator record is built over a trigger's chunk and destroyed under the same
        // failure, yet the expected output holds the sampler's line alone: a generator record
        // prints nothing.
        auto generator = std::make_unique<GeneratorRecord>(findChild(*channel, riffId("TRNE")));
        // Declared after the records are built, so only the write-back in their destructors meets
        // the failure. They print a text that depends on the kind of record and not on which of
        // the two calls failed.
        CoreFailure failure(rules);
        CaptureStdout();
        sampler.reset();
        generator.reset();
        // gtest allows one capture of stdout at a time, so this one must be read before the next
        // begins.
        const std::string samplerText = GetCapturedStdout();
        CaptureStdout();
        trigger.reset();
        EXPECT_EQ(samplerText, text) << rules;
        EXPECT_EQ(GetCapturedStdout(), "Error TR setData\n") << rules;
    }
}

TEST_F(FailingCalls, MovedFromRecordPrintsNothing) {
    auto lsf = open();
    auto chunk = findChild(*lsf->scopeSection()->list(), riffId("TRNE"));
    CoreFailure failure("lumvex_core_riff_chunk_set_data_size");
    CaptureStdout();
    {
        // Two lines are expected from three records. The assignment to third writes back its TRCU
        // record and prints the first; at the end of the block third, now holding the TRNE record,
        // prints the second. The moved-from first and second print nothing.
        TriggerRecord first(chunk);
        TriggerRecord second(std::move(first));
        TriggerRecord third(findChild(*lsf->scopeSection()->list(), riffId("TRCU")));
        third = std::move(second); // the replaced record is written back first
    }
    EXPECT_EQ(GetCapturedStdout(), "Error TR setData\nError TR setData\n");
}

TEST_F(FailingCalls, WriteBackRaisesAndLeavesTheChunk) {
    auto lsf = open();
    auto& record = lsf->scopeSection()->samplerCurrent();
    for (const std::string call :
         {"lumvex_core_riff_chunk_set_data", "lumvex_core_riff_chunk_set_data_size"}) {
        CoreFailure failure(call);
        try {
            // Called directly, the write-back throws, unlike in a destructor, where the failure is
            // only printed.
            record.writeBack();
            ADD_FAILURE() << call;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), call + " failed");
        }
    }
    // Both failures are over by now, so the flush succeeds and shows that SACU still holds its
    // first value, {2, 1}.
    EXPECT_EQ(flushedScope(*lsf).find("SACU")->data, recordBytes({{2, 1}}));
}

TEST_F(FailingCalls, WriteBackCurrentStopsAtTheFirstFailure) {
    auto lsf = open();
    {
        // Lets the first set_data_size through and fails the second. SACU thus takes the value of
        // samplerNext, going from {2, 1} to {2, 2}, while TRCU keeps {2, 3} and the channel's
        // SACU, which comes later, keeps {2, 5}.
        CoreFailure failure("lumvex_core_riff_chunk_set_data_size:2");
        try {
            lsf->scopeSection()->writeBackCurrent();
            FAIL() << "written";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "lumvex_core_riff_chunk_set_data_size failed");
        }
    }
    // Flushed after the failure has ended, so the stored tree shows how far the write-back got;
    // what was written before the failure is not undone.
    const Chunk scope = flushedScope(*lsf);
    EXPECT_EQ(scope.find("SACU")->data, recordBytes({{2, 2}}));
    EXPECT_EQ(scope.find("TRCU")->data, recordBytes({{2, 3}}));
    EXPECT_EQ(scope.findList("SRC ")->find("SACU")->data, recordBytes({{2, 5}}));
}

TEST_F(FailingCalls, DestructionWritesBackInItsOrder) {
    writeLsf(path(), FileLayout{oneOfEach(), {}, {}});
    auto lsf = open();
    CoreFailure failure("lumvex_core_riff_chunk_set_data_size");
    CaptureStdout();
    // Ten records fail and ten lines come out, so one failed write-back does not keep the
    // following ones from being tried.
    lsf.reset();
    // Section: trigger next, current, sampler next, current; then the trigger
    // input's next and current; then the channel's four.
    EXPECT_EQ(GetCapturedStdout(), "Error TR setData\nError TR setData\n"
                                   "Error SA setData\nError SA setData\n"
                                   "Error TR setData\nError TR setData\n"
                                   "Error TR setData\nError TR setData\n"
                                   "Error SA setData\nError SA setData\n");
}

} // namespace
