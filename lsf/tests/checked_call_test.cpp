// The one "call, then check" of the core library: what a call gives back, and how its
// failure reads, for calls that return a status and for calls that return a chunk.

#include "failure/explanation.h"
#include "lsf/checked_call.h"
#include "lsf/tests/support/core_failure.h"
#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using namespace Lumvex::Core;
using quellrec::failure::explanationOf;
using quellrec::lsf::test::CoreFailure;
using quellrec::lsf::test::dataChunk;
using quellrec::lsf::test::listChunk;
using quellrec::lsf::test::writeTree;
using quellrec::testsupport::TempDir;

// A file of one list holding one chunk of four bytes, opened through the library.
class CoreCheckedCall : public ::testing::Test {
protected:
    // An ASSERT that fails here makes gtest skip the test body, so the tests can use object, root
    // and chunk without checking them again. The two kinds of result read differently: 0 from
    // open_file is success, while 0 as a chunk means there is none.
    void SetUp() override {
        writeTree(dir.file("file.lsf"), listChunk("LSF ", {dataChunk("ABCD", {1, 2, 3, 4})}));
        ASSERT_EQ(lumvex_core_riff_open_file(dir.file("file.lsf").c_str(), 1, &object), 0);
        root = lumvex_core_riff_object_get_root_chunk(object);
        chunk = lumvex_core_riff_chunk_get_child(root, 0);
        ASSERT_NE(chunk, 0u);
    }
    // Runs before dir is destroyed, so the library closes the file while the test's directory
    // object still exists.
    void TearDown() override { lumvex_core_riff_close(object); }

    TempDir dir;
    lumvex_core_riff_object object = 0;
    lumvex_core_riff_chunk root = 0;
    lumvex_core_riff_chunk chunk = 0;
};

// The text and explanation of what `call` raises; "(returned)" when it raises nothing.
std::pair<std::string, std::string> failureOf(const std::function<void()>& call) {
    // Only std::runtime_error is turned into text; an exception of another type passes through and
    // fails the test in gtest itself.
    try {
        call();
    } catch (const std::runtime_error& e) {
        return {e.what(), explanationOf(e)};
    }
    return {"(returned)", ""};
}

TEST_F(CoreCheckedCall, ACallThatSucceedsGivesItsResult) {
    // Starts as zeros, so the 4 checked below can only have come from the chunk's {1, 2, 3, 4}.
    std::uint8_t bytes[4] = {};
    EXPECT_EQ(checkedCall<lumvex_core_riff_chunk_get_data>(chunk, bytes, 4u, 0u), 0);
    EXPECT_EQ(bytes[3], 4);
    const auto added = checkedCall<lumvex_core_riff_chunk_add_data_chunk>(
        root, static_cast<std::uint32_t>(0x45464748), bytes, 4u);
    // The added chunk follows the fixture's chunk under root, which shows that the check hands
    // back the new chunk itself and not just a sign of success.
    EXPECT_EQ(lumvex_core_riff_chunk_get_next(chunk), added);
}

TEST_F(CoreCheckedCall, AFailedCallIsNamedByItsFunctionWithoutAnExplanation) {
    std::uint8_t bytes[4] = {};
    // The function name serves three times: as the rule that makes the call fail, as the trace,
    // and as the start of the expected text, such as "lumvex_core_riff_flush failed".
    struct Case {
        const char* function;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"lumvex_core_riff_chunk_get_data",
         [&] { checkedCall<lumvex_core_riff_chunk_get_data>(chunk, bytes, 4u, 0u); }},
        {"lumvex_core_riff_chunk_set_data_size",
         [&] { checkedCall<lumvex_core_riff_chunk_set_data_size>(chunk, 2u); }},
        {"lumvex_core_riff_chunk_set_data",
         [&] { checkedCall<lumvex_core_riff_chunk_set_data>(chunk, bytes, 4u, 0u); }},
        // A call that returns a chunk fails by returning none.
        {"lumvex_core_riff_chunk_add_data_chunk",
         [&] {
             checkedCall<lumvex_core_riff_chunk_add_data_chunk>(
                 root, static_cast<std::uint32_t>(0x45464748), bytes, 4u);
         }},
        {"lumvex_core_riff_chunk_remove",
         [&] { checkedCall<lumvex_core_riff_chunk_remove>(chunk); }},
        {"lumvex_core_riff_flush", [&] { checkedCall<lumvex_core_riff_flush>(object); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // Lives for one turn of the loop, so the failure set up for one case does not reach the
        // next.
        CoreFailure failure(c.function);
        const auto [text, explanation] = failureOf(c.call);
        EXPECT_EQ(text, std::string(c.function) + " failed");
        EXPECT_EQ(explanation, "");
    }
}

TEST_F(CoreCheckedCall, AnExplainedCallFailsWithItsOwnTextAndBuildsTheExplanationOnlyThen) {
    // Counts the runs of explain: still 0 after the call that succeeds, 1 after the one that
    // fails.
    int explained = 0;
    const auto explain = [&] {
        ++explained;
        return std::string("why it failed");
    };
    const auto call = [&] {
        return explainedCall<lumvex_core_riff_object_get_root_chunk>("no root", explain, object);
    };
    EXPECT_EQ(call(), root);
    EXPECT_EQ(explained, 0);

    // From here the same lambda that just returned root fails, and its text is the given "no root"
    // in place of the function's name followed by " failed".
    CoreFailure failure("lumvex_core_riff_object_get_root_chunk");
    const auto [text, explanation] = failureOf(call);
    EXPECT_EQ(text, "no root");
    EXPECT_EQ(explanation, "why it failed");
    EXPECT_EQ(explained, 1);
}

} // namespace
