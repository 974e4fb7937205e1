// Loading the oscilloscope section, its channels and trigger inputs, and what
// it writes back.

#include "lsf/lsf.h"
#include "lsf/tests/file_fixture.h"
#include "lsf/tests/load_error.h"
#include "lsf/tests/support/lsf_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quellrec::lsf::test;

namespace {

using namespace quellrec::lsf;

// A scope whose records all hold different values, so that a record read from the wrong place
// shows up. A pair is a field's number and its value. The next records of the scope also have
// fields the current ones lack, which tells a copied record from a kept one.
ScopeLayout threeChannels() {
    ScopeLayout scope;
    scope.samplerCurrent = {{2, 1}};
    scope.samplerNext = {{2, 2}, {12, 3}};
    scope.triggerCurrent = {{5, 4}};
    scope.triggerNext = {{5, 5}, {6, 6}};
    // Out of order on purpose: the file holds 3, 1, 2, while the loaded section sorts by number.
    // Values carry the number too, so channel 2 has 102, 202, 302 and 402.
    for (std::uint32_t number : {3u, 1u, 2u}) {
        ChannelLayout channel;
        channel.number = number;
        const auto n = static_cast<std::int64_t>(number);
        channel.samplerCurrent = {{4, 100 + n}};
        channel.samplerNext = {{4, 200 + n}, {17, 12}};
        channel.triggerCurrent = {{3, 300 + n}};
        channel.triggerNext = {{3, 400 + n}};
        scope.channels.push_back(channel);
    }
    // Here the identifiers fall from 7 to -2, so sorting the inputs would be noticed, and so would
    // reading an identifier as unsigned.
    scope.triggerInputs = {{7, {{2, 70}}, {{2, 71}}, {}}, {-2, {{2, 80}}, {{2, 81}}, {}}};
    return scope;
}

class ScopeFile : public FileFixture {
protected:
    // Returns a copy, because the list found is part of the local tree and goes with it. A missing
    // list is reported without ending the test, as googletest's ASSERT macros cannot be used in a
    // function that returns a value.
    Chunk flushedScope(LSF& lsf) {
        const Chunk root = flushed(lsf);
        const Chunk* scope = root.findList("INST");
        EXPECT_NE(scope, nullptr);
        return scope ? *scope : Chunk{};
    }
};

TEST_F(ScopeFile, ChannelsComeSortedByNumberWithTheirOwnRecords) {
    write(FileLayout{threeChannels(), {}, {}});
    auto lsf = open();
    ASSERT_NE(lsf->scopeSection(), nullptr);
    EXPECT_EQ(lsf->generatorSection(), nullptr);
    auto& channels = lsf->scopeSection()->channels();
    ASSERT_EQ(channels.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Place i must hold channel i + 1 with that channel's values. Sorting the numbers without
        // moving the records along would fail here.
        const auto n = static_cast<std::int64_t>(i + 1);
        EXPECT_EQ(channels[i].number(), i + 1);
        EXPECT_EQ(channels[i].samplerNext().at(4), 200 + n);
        EXPECT_EQ(channels[i].samplerCurrent().at(4), 100 + n);
        EXPECT_EQ(channels[i].triggerNext().at(3), 400 + n);
    }
}

TEST_F(ScopeFile, SectionWithoutChannelsOrInputsLoads) {
    write(FileLayout{ScopeLayout{}, {}, {}});
    auto lsf = open();
    // A section with nothing in it is still a section, not a null pointer.
    ASSERT_NE(lsf->scopeSection(), nullptr);
    EXPECT_TRUE(lsf->scopeSection()->channels().empty());
    EXPECT_TRUE(lsf->scopeSection()->triggerInputs().empty());
}

TEST_F(ScopeFile, CurrentRecordsTakeOverTheWordsOfTheNextOnes) {
    write(FileLayout{threeChannels(), {}, {}});
    auto lsf = open();
    auto& scope = *lsf->scopeSection();
    // The field map keeps what the file's "SACU" held, value 1 and no field 12, while the word
    // buffer below already holds the words of "SANE".
    EXPECT_EQ(scope.samplerCurrent().at(2), 1);
    EXPECT_FALSE(scope.samplerCurrent().has(12));
    EXPECT_EQ(scope.samplerCurrent().buffer(), encodeRecord({{2, 2}, {12, 3}}));
    EXPECT_EQ(scope.triggerCurrent().buffer(), encodeRecord({{5, 5}, {6, 6}}));
    // Trigger inputs keep their own current words.
    EXPECT_EQ(scope.triggerInputs()[0].triggerCurrent().buffer(), encodeRecord({{2, 70}}));

    // Writes the buffers and not the field maps, so the file's current records become equal to its
    // next ones.
    scope.writeBackCurrent();
    const Chunk written = flushedScope(*lsf);
    EXPECT_EQ(written.find("SACU")->data, recordBytes({{2, 2}, {12, 3}}));
    EXPECT_EQ(written.find("TRCU")->data, recordBytes({{5, 5}, {6, 6}}));
    for (const Chunk* channel : written.lists("SRC ")) {
        EXPECT_EQ(channel->find("SACU")->data, channel->find("SANE")->data);
        EXPECT_EQ(channel->find("TRCU")->data, channel->find("TRNE")->data);
    }
    EXPECT_EQ(written.lists("TINP")[0]->find("TRCU")->data, recordBytes({{2, 70}}));
}

TEST_F(ScopeFile, NothingIsWrittenUntilTheRecordsAreWrittenBack) {
    write(FileLayout{threeChannels(), {}, {}});
    auto lsf = open();
    const Chunk written = flushedScope(*lsf);
    // Loading has already replaced the words in memory, yet the flush still finds the file's own
    // value 1 and not the 2 of the next record.
    EXPECT_EQ(written.find("SACU")->data, recordBytes({{2, 1}}));
}

TEST_F(ScopeFile, DestructionWritesEveryRecordBack) {
    write(FileLayout{threeChannels(), {}, {}});
    // Declared outside the block so that it outlives the LSF.
    std::shared_ptr<Lumvex::Core::RIFFChunk> root;
    {
        // Leaving this block destroys the LSF, and its records write their words into the chunks
        // on the way.
        auto lsf = open();
        root = lsf->root();
    }
    // The held root keeps the object open, so the write-backs can be flushed.
    lumvex_core_riff_flush(root->object->handle());
    // The tree is a temporary that lasts to the end of this statement, so the list is copied out
    // of it.
    const Chunk scope = *readTree(path()).findList("INST");
    EXPECT_EQ(scope.find("SACU")->data, recordBytes({{2, 2}, {12, 3}}));
    EXPECT_EQ(scope.find("TRCU")->data, recordBytes({{5, 5}, {6, 6}}));
    for (const Chunk* channel : scope.lists("SRC ")) {
        EXPECT_EQ(channel->find("SACU")->data, channel->find("SANE")->data);
    }
}

TEST_F(ScopeFile, TriggerInputsKeepFileOrderAndReadTheirId) {
    write(FileLayout{threeChannels(), {}, {}});
    auto lsf = open();
    auto& inputs = lsf->scopeSection()->triggerInputs();
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].id(), 7);
    EXPECT_EQ(inputs[1].id(), -2);
    EXPECT_EQ(inputs[1].triggerNext().at(2), 81);
}

TEST_F(ScopeFile, TriggerInputIdOfWrongSizeFailsOnlyWhenAsked) {
    ScopeLayout scope;
    scope.triggerInputs = {{1, {}, {}, {}}};
    Chunk root = fileRoot(FileLayout{scope, {}, {}});
    // Two bytes are too few for the identifier. It is read when asked for and not during the load,
    // so open() below still succeeds.
    root.list("INST").list("TINP").child("TIID").data = {1, 0};
    write(root);
    auto lsf = open();
    try {
        lsf->scopeSection()->triggerInputs().at(0).id();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "getChunkData failed");
    }
}

// One way to damage a good file, with the text and the explanation that loading it must give.
struct LoadFailure {
    const char* name;
    // Gets the "INST" list of the tree before it is written. A plain function pointer is enough
    // because the lambdas in the table capture nothing.
    void (*change)(Chunk& scope);
    const char* error;
    const char* explanation = ""; // where the text names nothing
};

void PrintTo(const LoadFailure& f, std::ostream* os) {
    *os << f.name;
}

// Takes the parameter interface alone, since the fixture already brings googletest's Test base and
// TestWithParam would add a second one.
class ScopeLoadFailure : public ScopeFile, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(ScopeLoadFailure, FailsTheLoadWithItsText) {
    Chunk root = fileRoot(FileLayout{threeChannels(), {}, {}});
    // Everything else in the file stays valid, so the failure can only come from this change.
    GetParam().change(root.list("INST"));
    write(root);
    const LoadFailureText failure = loadFailure(path());
    EXPECT_EQ(failure.text, GetParam().error);
    EXPECT_EQ(failure.explanation, GetParam().explanation);
}

// The same missing chunk can fail with different texts depending on its list, so each combination
// is spelled out. "ShortRecord" keeps 16 bytes, two words of 8, while a record's field mask is its
// third word.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScopeLoadFailure,
    ::testing::Values(
        LoadFailure{"NoSACU", [](Chunk& s) { s.erase("SACU"); }, "",
                    "chunk \"SACU\" not found in list \"INST\""},
        LoadFailure{"NoSANE", [](Chunk& s) { s.erase("SANE"); }, "",
                    "chunk \"SANE\" not found in list \"INST\""},
        LoadFailure{"NoTRCU", [](Chunk& s) { s.erase("TRCU"); },
                    "instrument trigger current not found",
                    "chunk \"TRCU\" not found in list \"INST\""},
        LoadFailure{"NoTRNE", [](Chunk& s) { s.erase("TRNE"); },
                    "instrument trigger next not found",
                    "chunk \"TRNE\" not found in list \"INST\""},
        LoadFailure{"NumOf8Bytes",
                    [](Chunk& s) { s.list("SRC ").child("NUM ").data = bytesOf(std::uint64_t{1}); },
                    "getChunkData failed", "chunk \"NUM \" in list \"SRC \" holds 8 bytes, not 4"},
        LoadFailure{"NoNum", [](Chunk& s) { s.list("SRC ").erase("NUM "); }, "getChunkData failed",
                    "chunk \"NUM \" in list \"SRC \" is missing"},
        LoadFailure{"ChannelWithoutTRNE", [](Chunk& s) { s.list("SRC ").erase("TRNE"); }, "",
                    "chunk \"TRNE\" not found in list \"SRC \""},
        LoadFailure{"InputWithoutTRCU", [](Chunk& s) { s.list("TINP").erase("TRCU"); }, "",
                    "chunk \"TRCU\" not found in list \"TINP\""},
        LoadFailure{"ShortRecord", [](Chunk& s) { s.list("SRC ").child("SANE").data.resize(16); },
                    "settings record SANE too short"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScopeFile, OnlyTheFirstInstListIsRead) {
    ScopeLayout second = threeChannels();
    // Marks the second list. Had it been loaded and written back, its next value 2 would have
    // replaced the 999.
    second.samplerCurrent = {{2, 999}};
    Chunk root = fileRoot(FileLayout{ScopeLayout{}, {}, {}});
    root.children.push_back(scopeList(second));
    write(root);
    auto lsf = open();
    EXPECT_TRUE(lsf->scopeSection()->channels().empty());
    lsf->scopeSection()->writeBackCurrent();
    lsf->flush();
    const Chunk written = readTree(path());
    const auto lists = written.lists("INST");
    ASSERT_EQ(lists.size(), 2u);
    // In the tree as it was written, children[1] is the second list, so this compares its number
    // of chunks before and after.
    EXPECT_EQ(lists[1]->children.size(), root.children[1].children.size());
    EXPECT_EQ(lists[1]->find("SACU")->data, recordBytes({{2, 999}}));
}

TEST_F(ScopeFile, DataChunkNamedInstIsNoSection) {
    // Sections are looked up among lists, so data chunks that carry the same identifiers must not
    // be taken for them.
    write(listChunk("LSF ", {dataChunk("INST", Bytes(8, 0)), dataChunk("AWG ", Bytes(4, 0))}));
    auto lsf = open();
    EXPECT_EQ(lsf->scopeSection(), nullptr);
    EXPECT_EQ(lsf->generatorSection(), nullptr);
}

TEST_F(ScopeFile, TimeChunkIsRemovedWhenLoaded) {
    ScopeLayout scope = threeChannels();
    // Only the old "TIME" chunk goes. A chunk the section has no use for, here of odd length, must
    // survive with its bytes.
    scope.extra = {dataChunk("TIME", textBytes("old")), dataChunk("XTRA", {1, 2, 3})};
    write(FileLayout{scope, {}, {}});
    auto lsf = open();
    const Chunk written = flushedScope(*lsf);
    EXPECT_EQ(written.count("TIME"), 0u);
    EXPECT_EQ(written.find("XTRA")->data, (Bytes{1, 2, 3}));
}

TEST_F(ScopeFile, SetTimeTwiceKeepsOneChunkWithTheSecondText) {
    write(FileLayout{ScopeLayout{}, {}, {}});
    auto lsf = open();
    lsf->scopeSection()->setTime("2026-12-31T05:00:00.000000001+0100");
    // Shorter than the first text, so leftovers of that would show, and not a time at all, so the
    // text must be stored as given.
    lsf->scopeSection()->setTime("later");
    const Chunk written = flushedScope(*lsf);
    EXPECT_EQ(written.count("TIMS"), 1u);
    EXPECT_EQ(written.find("TIMS")->data, textBytes("later"));
}

TEST_F(ScopeFile, FreshTriggerNextIsReadFromTheFileAndWrittenBack) {
    write(FileLayout{threeChannels(), {}, {}});
    auto lsf = open();
    auto& channel = lsf->scopeSection()->channels()[0];
    {
        // A second record over the same chunk as the channel's own, with its own copy of the
        // words.
        TriggerRecord fresh = channel.loadTriggerNext();
        EXPECT_EQ(fresh.at(3), 401);
        EXPECT_EQ(fresh.chunk()->handle, channel.triggerNext().chunk()->handle);
        const Bytes changed = recordBytes({{3, 1}});
        // Changes the chunk behind the record's back. When the block ends, the record's destructor
        // puts its own words, with 401, over the 1.
        writeData(*channel.list(), riffId("TRNE"), changed.data(),
                  static_cast<std::uint32_t>(changed.size()));
    }
    const Chunk written = flushedScope(*lsf);
    // Index 1 because the file keeps the order 3, 1, 2, while the loaded channels()[0] is number
    // 1.
    EXPECT_EQ(written.lists("SRC ")[1]->find("TRNE")->data, recordBytes({{3, 401}}));
}

} // namespace
