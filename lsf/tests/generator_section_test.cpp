// Loading the generator section: record, trigger outputs, text, waveform.

#include "lsf/lsf.h"
#include "lsf/sample_types.h"
#include "lsf/tests/file_fixture.h"
#include "lsf/tests/load_error.h"
#include "lsf/tests/support/core_failure.h"
#include "lsf/tests/support/lsf_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

using namespace quellrec::lsf::test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

using namespace quellrec::lsf;

// Writes small files from a GeneratorLayout, opens them and checks what the generator section
// holds: settings, triggers, waveform bytes, format and number text. A test fills a layout, calls
// write() and then section(), which opens the file into lsf and returns a reference into it, valid
// while that LSF lives. The failure tests edit the built chunk tree or make a chosen library call
// fail, then compare what loadFailure() reports. The release tests change records after loading
// and look at what destroying the LSF writes into them.
class GeneratorFile : public FileFixture {
protected:
    using FileFixture::write;
    // The using-declaration keeps the base overloads visible, which this one would otherwise hide;
    // the call inside then resolves to the one taking a FileLayout, here with no scope section.
    void write(const GeneratorLayout& layout) const { write(FileLayout{{}, layout, {}}); }
    // Opens the file anew on each call and replaces lsf, so a reference from an earlier call
    // dangles. The layout overload of write() puts in no scope section, hence the check for null.
    // A missing generator section throws, because a reference has no null to return.
    GeneratorSection& section() {
        lsf = open();
        EXPECT_EQ(lsf->scopeSection(), nullptr);
        if (lsf->generatorSection() == nullptr) {
            throw std::logic_error("no generator section");
        }
        return *lsf->generatorSection();
    }

    // Owns the section that section() returns by reference. The release tests reset it by hand to
    // choose the moment of destruction.
    std::unique_ptr<LSF> lsf;
};

TEST_F(GeneratorFile, RecordAndTextAloneLoad) {
    GeneratorLayout layout;
    layout.settings = {{2, 1}, {40, -7}};
    write(layout);
    auto& generator = section();
    EXPECT_EQ(generator.settings().at(40), -7);
    EXPECT_TRUE(generator.triggerInputs().empty());
    EXPECT_TRUE(generator.triggerOutputs().empty());
    EXPECT_TRUE(generator.data().empty());
    // The layout sets no format, so these are the section's starting values: 1, then 0, then 30
    // zero bytes.
    const GeneratorDataFormat format = generator.dataFormat();
    EXPECT_EQ(format.unused, 1u);
    EXPECT_EQ(format.typeCode, 0u);
    EXPECT_EQ(Bytes(format.rest, format.rest + 30), Bytes(30, 0));
}

TEST_F(GeneratorFile, TriggerInputsAndOutputsKeepFileOrder) {
    GeneratorLayout layout;
    // Each input is an id, the current record, the next record and a part left empty here. The
    // inputs differ in which records they fill, so swapped records or inputs would show.
    layout.triggerInputs = {{3, {{2, 30}}, {{2, 31}}, {}}, {4, {}, {{5, 41}}, {}}};
    // Each output is an id, the enabled flag and the event. The negative id and the largest 32-bit
    // event check that one is read as signed and the other as unsigned.
    layout.triggerOutputs = {{5, 1, 4}, {-6, 0, 0xffffffffu}};
    write(layout);
    auto& generator = section();
    ASSERT_EQ(generator.triggerInputs().size(), 2u);
    EXPECT_EQ(generator.triggerInputs()[0].id(), 3);
    EXPECT_EQ(generator.triggerInputs()[0].triggerCurrent().buffer(), encodeRecord({{2, 30}}));
    EXPECT_EQ(generator.triggerInputs()[1].triggerNext().at(5), 41);
    ASSERT_EQ(generator.triggerOutputs().size(), 2u);
    EXPECT_EQ(generator.triggerOutputs()[0].id(), 5);
    EXPECT_TRUE(generator.triggerOutputs()[0].enabled());
    EXPECT_EQ(generator.triggerOutputs()[0].event(), 4u);
    EXPECT_EQ(generator.triggerOutputs()[1].id(), -6);
    EXPECT_FALSE(generator.triggerOutputs()[1].enabled());
    EXPECT_EQ(generator.triggerOutputs()[1].event(), 0xffffffffu);
}

TEST_F(GeneratorFile, WaveformBytesAndFormatAreRead) {
    GeneratorLayout layout;
    layout.format = generatorFormat(0x2011);
    layout.data = Bytes{1, 2, 3, 250};
    write(layout);
    auto& generator = section();
    EXPECT_EQ(generator.data(), (Bytes{1, 2, 3, 250}));
    // The lookup accepts the stored code with its 0x2000 part: 0x2011 finds the type whose own
    // code is 17, or 0x11.
    const SampleType* type = findSampleType(generator.dataFormat().typeCode);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->code, 17);
    EXPECT_EQ(type->rawType, 16u);
    EXPECT_EQ(type->bytesPerSample, 1u);
}

TEST_F(GeneratorFile, ShortFormatChangesOnlyItsOwnBytes) {
    GeneratorLayout layout;
    // Eight little-endian bytes: four give unused = 2, two give typeCode = 0x2012, and the last
    // two fill rest[0] and rest[1]. The other 28 bytes of rest must stay zero.
    layout.format = Bytes{2, 0, 0, 0, 0x12, 0x20, 0xaa, 0xbb};
    write(layout);
    const GeneratorDataFormat format = section().dataFormat();
    EXPECT_EQ(format.unused, 2u);
    EXPECT_EQ(format.typeCode, 0x2012);
    EXPECT_EQ(format.rest[0], 0xaa);
    EXPECT_EQ(format.rest[1], 0xbb);
    EXPECT_EQ(Bytes(format.rest + 2, format.rest + 30), Bytes(28, 0));
}

TEST_F(GeneratorFile, LongFormatGivesItsFirst36Bytes) {
    GeneratorLayout layout;
    Bytes bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte i holds i + 1, so a value tells its position: bytes 0 to 3 read as 0x04030201,
        // bytes 4 and 5 as 0x0605.
        bytes[i] = static_cast<std::uint8_t>(i + 1);
    }
    layout.format = bytes;
    write(layout);
    const GeneratorDataFormat format = section().dataFormat();
    EXPECT_EQ(format.unused, 0x04030201u);
    EXPECT_EQ(format.typeCode, 0x0605);
    // rest takes bytes 6 to 35, so 4 + 2 + 30 = 36 bytes are used and the remaining 64 are ignored
    // without an error.
    EXPECT_EQ(Bytes(format.rest, format.rest + 30), Bytes(bytes.begin() + 6, bytes.begin() + 36));
}

TEST_F(GeneratorFile, FormatWithoutDataGivesNoWaveformBytes) {
    GeneratorLayout layout;
    layout.format = generatorFormat(0x2005);
    write(layout);
    auto& generator = section();
    EXPECT_EQ(generator.dataFormat().typeCode, 0x2005);
    EXPECT_TRUE(generator.data().empty());
}

TEST_F(GeneratorFile, SweepNumberOutOfRangeFailsTheLoad) {
    // 99999999999 is above the 32-bit maximum of 2147483647 and 1e999 is above the range of a
    // double, so both stop the load instead of being clamped.
    const struct {
        const char* ini;
        LoadFailureText failure;
    } cases[] = {
        {"[TGeneratorExtensionSweep]\nSweepMode=Lin\nSweepFrequency1=99999999999\n",
         {"stoi", "setting \"SweepFrequency1\" in section [TGeneratorExtensionSweep] has the value "
                  "\"99999999999\", which is out of range for a 32-bit integer"}},
        {"[TGeneratorExtensionSweep]\nSweepFrequency1=12\nSweepDuration=1e999\n",
         {"stod", "setting \"SweepDuration\" in section [TGeneratorExtensionSweep] has the value "
                  "\"1e999\", which is out of range for a real number"}},
        // A value that is no number, or none, counts as absent and fails nothing.
        {"[TGeneratorExtensionSweep]\nSweepFrequency1=x\nSweepDuration=\n", {"(loaded)", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        GeneratorLayout layout;
        layout.ini = c.ini;
        write(layout);
        const LoadFailureText failure = loadFailure(path());
        EXPECT_EQ(failure.text, c.failure.text);
        EXPECT_EQ(failure.explanation, c.failure.explanation);
    }
}

// One way to disturb a load. A case sets either change, which edits the AWG list before it is
// written, or failingRead, which breaks a library call during the load, but not both.
struct LoadFailure {
    // Becomes the suffix of the test's name, so gtest needs it to be unique and made of letters,
    // digits or underscores.
    const char* name;
    void (*change)(Chunk& generator); // null: the file as built
    // The exact what() text. It is empty where only the explanation tells the cause, and
    // "(loaded)" where the file must open.
    const char* error;
    // With 0, no call is made to fail.
    int failingRead = 0;          // the lumvex_core_riff_chunk_get_data call made to fail, from 1
    const char* explanation = ""; // where the text names nothing
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of the struct's
// bytes.
void PrintTo(const LoadFailure& f, std::ostream* os) {
    *os << f.name;
}

class GeneratorLoadFailure : public GeneratorFile,
                             public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(GeneratorLoadFailure, FailsTheLoadWithItsText) {
    // One input, one output, a format and data together make the load perform all eight reads that
    // the cases count.
    GeneratorLayout layout;
    layout.triggerInputs = {{1, {}, {}, {}}};
    layout.triggerOutputs = {{2, 1, 4}};
    layout.format = generatorFormat(0x2011);
    layout.data = Bytes{1, 2, 3};
    Chunk root = fileRoot(FileLayout{{}, layout, {}});
    if (GetParam().change != nullptr) {
        GetParam().change(root.list("AWG "));
    }
    write(root);
    // Optional, so that a failure is set up only for the cases that ask for one, and declared out
    // here so that it outlives the if and covers the load. ReadOfTOID, for example, names call 4.
    std::optional<CoreFailure> failure;
    if (GetParam().failingRead != 0) {
        failure.emplace("lumvex_core_riff_chunk_get_data:" +
                        std::to_string(GetParam().failingRead));
    }
    const LoadFailureText got = loadFailure(path());
    EXPECT_EQ(got.text, GetParam().error);
    EXPECT_EQ(got.explanation, GetParam().explanation);
}

constexpr const char* readFailed = "lumvex_core_riff_chunk_get_data failed";

// A chunk of the wrong size and a missing one give the same text, "getChunkData failed"; only the
// explanation tells them apart. The failed reads share one text as well and carry no explanation.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratorLoadFailure,
    ::testing::Values(
        LoadFailure{"NoFGCU", [](Chunk& g) { g.erase("FGCU"); }, "", 0,
                    "chunk \"FGCU\" not found in list \"AWG \""},
        LoadFailure{"NoINIS", [](Chunk& g) { g.erase("INIS"); }, "", 0,
                    "chunk \"INIS\" not found in list \"AWG \""},
        LoadFailure{"TOSEOf4Bytes", [](Chunk& g) { g.list("TOUT").child("TOSE").data.resize(4); },
                    "getChunkData failed", 0,
                    "chunk \"TOSE\" in list \"TOUT\" holds 4 bytes, not 8"},
        LoadFailure{"NoTOSE", [](Chunk& g) { g.list("TOUT").erase("TOSE"); }, "getChunkData failed",
                    0, "chunk \"TOSE\" in list \"TOUT\" is missing"},
        LoadFailure{"TOIDOf5Bytes", [](Chunk& g) { g.list("TOUT").child("TOID").data.resize(5); },
                    "getChunkData failed", 0,
                    "chunk \"TOID\" in list \"TOUT\" holds 5 bytes, not 4"},
        LoadFailure{"NoTOID", [](Chunk& g) { g.list("TOUT").erase("TOID"); }, "getChunkData failed",
                    0, "chunk \"TOID\" in list \"TOUT\" is missing"},
        LoadFailure{"InputWithoutTRNE", [](Chunk& g) { g.list("TINP").erase("TRNE"); }, "", 0,
                    "chunk \"TRNE\" not found in list \"TINP\""},
        LoadFailure{"ShortRecord", [](Chunk& g) { g.child("FGCU").data.resize(8); },
                    "settings record FGCU too short"},
        // Every read, in loading order; the key=value text is read by IniSettings.
        LoadFailure{"ReadOfFGCU", nullptr, readFailed, 1},
        LoadFailure{"ReadOfInputTRCU", nullptr, readFailed, 2},
        LoadFailure{"ReadOfInputTRNE", nullptr, readFailed, 3},
        LoadFailure{"ReadOfTOID", nullptr, readFailed, 4},
        LoadFailure{"ReadOfTOSE", nullptr, readFailed, 5},
        LoadFailure{"ReadOfINIS", nullptr, readFailed, 6},
        LoadFailure{"ReadOfDATA", nullptr, readFailed, 7},
        LoadFailure{"ReadOfFMT", nullptr, readFailed, 8},
        // there is no ninth read
        LoadFailure{"NoReadAfterFMT", nullptr, "(loaded)", 9}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameter is the write-back (counted from 1) made to fail when the LSF
// goes; that chunk alone keeps what was written into it after loading.
class GeneratorRelease : public GeneratorFile, public ::testing::WithParamInterface<int> {};

// Overwrites the four input records and FGCU after loading, then destroys the LSF while one
// write-back fails. The three inputs' records that are written back return to their loaded values;
// the fourth and FGCU keep the change.
TEST_P(GeneratorRelease, TriggerInputsWriteBackInOrderAndTheRecordNever) {
    GeneratorLayout layout;
    layout.settings = {{2, 1}};
    layout.triggerInputs = {{1, {{2, 10}}, {{2, 11}}, {}}, {2, {{2, 20}}, {{2, 21}}, {}}};
    write(layout);
    auto& generator = section();
    const auto first = findList(*generator.list(), riffId("TINP"));
    const auto second = findNextList(*first, riffId("TINP"));
    ASSERT_TRUE(first && second);
    // First input to last, each its next and then its current.
    const std::pair<std::shared_ptr<Lumvex::Core::RIFFChunk>, const char*> order[] = {
        {first, "TRNE"}, {first, "TRCU"}, {second, "TRNE"}, {second, "TRCU"}};
    // loaded[i] belongs to order[i]: 11 and 10 are the next and current records of the first
    // input, 21 and 20 those of the second.
    const Bytes loaded[] = {recordBytes({{2, 11}}), recordBytes({{2, 10}}), recordBytes({{2, 21}}),
                            recordBytes({{2, 20}})};
    // No loaded record holds 99, so a chunk that still has it at the end was not written back.
    const Bytes changed = recordBytes({{2, 99}});
    const auto size = static_cast<std::uint32_t>(changed.size());
    for (const auto& [list, id] : order) {
        writeData(*list, idOf(id), changed.data(), size);
    }
    writeData(*generator.list(), idOf("FGCU"), changed.data(), size);

    const auto root = lsf->root(); // keeps the object open past the LSF
    {
        // Lives only in this block, so that the failure is gone before the flush below.
        CoreFailure failure("lumvex_core_riff_chunk_set_data_size:" + std::to_string(GetParam()));
        CaptureStdout();
        lsf.reset();
        // Exactly one message: the release goes on after the failed write-back and still makes the
        // others.
        EXPECT_EQ(GetCapturedStdout(), "Error TR setData\n");
    }
    // Destroying the LSF does not flush, so without this call readTree() would not see the
    // write-backs.
    lumvex_core_riff_flush(root->object->handle());
    const Chunk awg = *readTree(path()).findList("AWG ");
    const auto inputs = awg.lists("TINP");
    ASSERT_EQ(inputs.size(), 2u);
    for (int i = 0; i < 4; ++i) {
        const Chunk* record = inputs[static_cast<std::size_t>(i / 2)]->find(order[i].second);
        ASSERT_NE(record, nullptr) << i;
        // With parameter 3, i = 2 is the failing one: TRNE of the second input keeps 99, while the
        // others hold 11, 10 and 20.
        EXPECT_EQ(record->data, i + 1 == GetParam() ? changed : loaded[i])
            << order[i].second << " of input " << i / 2;
    }
    ASSERT_NE(awg.find("FGCU"), nullptr);
    EXPECT_EQ(awg.find("FGCU")->data, changed);
}

// The end of Range is exclusive: 1 to 4, one for each entry of order.
INSTANTIATE_TEST_SUITE_P(FailingWriteBack, GeneratorRelease, ::testing::Range(1, 5),
                         [](const auto& info) { return "Call" + std::to_string(info.param); });

TEST_F(GeneratorFile, OnlyTheFirstAwgListIsReadAndTheScopeToo) {
    GeneratorLayout first;
    first.settings = {{3, 1}};
    GeneratorLayout second;
    second.settings = {{3, 2}};
    Chunk root = fileRoot(FileLayout{ScopeLayout{}, first, {}});
    // The second list gives key 3 the value 2 where the first has 1, so the value read tells which
    // list was loaded.
    root.children.push_back(generatorList(second));
    write(root);
    // Opened directly, because section() expects a file without a scope section.
    lsf = open();
    ASSERT_NE(lsf->scopeSection(), nullptr);
    ASSERT_NE(lsf->generatorSection(), nullptr);
    EXPECT_EQ(lsf->generatorSection()->settings().at(3), 1);
}

} // namespace
