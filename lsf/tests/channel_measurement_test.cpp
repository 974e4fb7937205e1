// What storing a measurement writes into a channel section.

#include "lsf/lsf.h"
#include "lsf/measurement_chunks.h"
#include "lsf/sample_types.h"
#include "lsf/tests/file_fixture.h"
#include "lsf/tests/support/core_failure.h"
#include "lsf/tests/support/lsf_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <sys/mman.h>

using namespace quellrec::lsf::test;

namespace {

using namespace quellrec::lsf;

constexpr std::int64_t half = std::int64_t{1} << 51; // 0.5 with 52 fraction bits

// One row of the byte-for-byte test: the raw type and byte count given to a store, then the type
// code, sample count and pre-sample count its chunks must hold.
struct Measurement {
    std::uint32_t rawType;
    std::size_t bytes;
    std::uint16_t typeCode;
    std::uint64_t samples;
    std::int64_t preSamples; // half of the byte count over the sample size
};

// GoogleTest finds this by argument lookup and prints the row through it when a test fails, in
// place of a dump of its bytes.
void PrintTo(const Measurement& f, std::ostream* os) {
    *os << "raw type " << f.rawType << ", " << f.bytes << " bytes";
}

// The sampler next fields a measurement reads: the sample rate and the resolution.
const Fields measuredSampler{{12, toFixed(2.5e6, 24)}, {17, 12}};

// Works on a settings file with a single channel, numbered 1. A test calls write() first, which
// builds the file and opens it, then stores samples through channel() or store(), and reads the
// result back with flushedChannel(). Until write() has run, lsf is null and the other helpers must
// not be called.
class ChannelFile : public FileFixture {
protected:
    // Without a pre-sample ratio, the trigger next lacks field 3.
    void write(std::optional<std::int64_t> preSampleRatio = half, std::vector<Chunk> extra = {},
               Fields samplerNext = measuredSampler) {
        ChannelLayout channel;
        channel.number = 1;
        channel.samplerNext = std::move(samplerNext);
        // An empty optional leaves the trigger next record without field 3, while a ratio of 0
        // still writes the field. The two cases differ: a zero ratio gives a count of 0, a missing
        // one makes the store fail.
        if (preSampleRatio) {
            channel.triggerNext = {{3, *preSampleRatio}};
        }
        channel.extra = std::move(extra);
        ScopeLayout scope;
        scope.channels = {channel};
        FileFixture::write(FileLayout{scope, {}, {}});
        lsf = open();
    }
    ChannelSection& channel() { return lsf->scopeSection()->channels().at(0); }
    void store(const Bytes& samples, std::uint32_t rawType) {
        // The bounds and raw limits are the same for every store made through this helper, so the
        // expected "BNDS" and "FMT " contents can be written out as constants.
        channel().storeSamples(std::as_bytes(std::span(samples)), rawType, -4.0, 4.0, -2048, 0,
                               2047);
    }
    Chunk flushedChannel() { return *flushed(*lsf).findList("INST")->findList("SRC "); }
    // The result refers into the given list, so a temporary list may be used only within the same
    // full expression. A missing chunk is recorded as a failure and stands in as empty data, which
    // lets the remaining checks of the test still run.
    const Bytes& data(const Chunk& list, const char* id) {
        const Chunk* found = list.find(id);
        static const Bytes none;
        EXPECT_NE(found, nullptr) << id;
        return found ? found->data : none;
    }
    std::unique_ptr<LSF> lsf;
};

// Gives 3, 10, 17 and so on, wrapping at 256. As 7 is odd, 256 bytes pass before the pattern
// repeats, so shifted or swapped bytes show up. A shorter pattern is a prefix of a longer one, so
// a comparison must cover the length too.
Bytes samplePattern(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return bytes;
}

Bytes expectedFormat(std::uint16_t typeCode, std::int64_t rawMin, std::int64_t rawZero,
                     std::int64_t rawMax) {
    Bytes bytes = bytesOf(std::uint32_t{1});
    const Bytes code = bytesOf(typeCode);
    bytes.insert(bytes.end(), code.begin(), code.end());
    // Six bytes are filled so far; zeros bring the head to 16, and the three 64-bit raw values
    // make it 40 in all.
    bytes.resize(16, 0);
    for (std::int64_t raw : {rawMin, rawZero, rawMax}) {
        const Bytes b = bytesOf(raw);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

class ChannelMeasurement : public ChannelFile, public ::testing::WithParamInterface<Measurement> {};

TEST_P(ChannelMeasurement, WritesEveryChunkByteForByte) {
    const Measurement m = GetParam();
    write();
    const Bytes samples = samplePattern(m.bytes);
    store(samples, m.rawType);
    const Chunk list = flushedChannel();

    // This is the same for each raw type in the table below; the type of the stored samples shows
    // in "FMT " alone.
    EXPECT_EQ(data(list, "DATY"), bytesOf(std::uint16_t{0x2005}));
    EXPECT_EQ(data(list, "FMT "), expectedFormat(m.typeCode, -2048, 0, 2047));
    EXPECT_EQ(data(list, "BNDS"), bytesOf(std::array<double, 2>{-4.0, 4.0}));
    EXPECT_EQ(data(list, "PRSA"), bytesOf(m.preSamples));
    EXPECT_EQ(data(list, "SAFR"), bytesOf(2.5e6));
    // Field 17 of the sampler next record is 12, stored as four bytes.
    EXPECT_EQ(data(list, "RESO"), (Bytes{12, 0, 0, 0}));
    EXPECT_EQ(data(list, "DASI"), bytesOf(m.samples));
    EXPECT_EQ(data(list, "DATA"), samples);
}

// In the last row 2003 bytes at 2 bytes each are 1001.5 samples. The sample count drops the half,
// but the pre-sample count is 0.5 * 1001.5 = 500.75, rounded to 501.
INSTANTIATE_TEST_SUITE_P(RawTypes, ChannelMeasurement,
                         ::testing::Values(Measurement{16, 1000, 0x2011, 1000, 500},
                                           Measurement{32, 2000, 0x2012, 1000, 500},
                                           Measurement{256, 4000, 0x2004, 1000, 500},
                                           Measurement{512, 8000, 0x2005, 1000, 500},
                                           // a partial last sample is not counted, but
                                           // the pre-trigger ratio applies to 1001.5
                                           Measurement{32, 2003, 0x2012, 1001, 501}),
                         [](const auto& info) {
                             // The byte count belongs in the name because raw type 32 occurs twice
                             // and test names must be unique.
                             return "Raw" + std::to_string(info.param.rawType) + "Bytes" +
                                    std::to_string(info.param.bytes);
                         });

TEST_F(ChannelFile, ByteVectorFormStoresWhatTheSpanFormStores) {
    const Bytes samples = samplePattern(300);
    write();
    channel().storeSamples(samples, 32, -4.0, 4.0, -2048, 0, 2047);
    const Chunk fromVector = flushedChannel();
    EXPECT_EQ(data(fromVector, "DATA"), samples);
    // Starts again from an equal file, so the whole channel list can be compared and not just the
    // samples.
    write();
    store(samples, 32);
    EXPECT_EQ(flushedChannel(), fromVector);
}

TEST_F(ChannelFile, PreTriggerCountRoundsHalvesAwayFromZero) {
    // With 1001 one-byte samples, a ratio of 0.5 gives 500.5 and so 501, and -0.5 gives -501. The
    // last ratio is 0.75, whose 750.75 rounds to 751. The halves tell this rounding from
    // truncation and from rounding to even, which would both give 500.
    for (const auto& [ratio, expected] :
         {std::pair{half, 501}, {-half, -501}, {std::int64_t{0}, 0}, {half / 2 * 3, 751}}) {
        write(ratio);
        store(samplePattern(1001), 16);
        EXPECT_EQ(data(flushedChannel(), "PRSA"), bytesOf(std::int64_t{expected}));
    }
}

// A ratio of 1024 over 2^21 + 1 samples: beyond what 32 bits hold, either sign.
TEST_F(ChannelFile, PreTriggerCountBeyondThirtyTwoBitsIsStoredWhole) {
    constexpr std::int64_t ratio = std::int64_t{1} << 62; // 1024 with 52 fraction bits
    constexpr std::int64_t count = (std::int64_t{1} << 31) + 1024;
    // Raw type 16 takes one byte per sample, so these are 2^21 + 1 samples. Times 1024 that is
    // 2^31 + 1024, just past the largest signed 32-bit value; a count cut to 32 bits would change
    // its sign.
    const Bytes samples(std::size_t{1} << 21 | 1, 7);
    for (const auto& [sign, expected] : {std::pair{1, count}, {-1, -count}}) {
        write(sign * ratio);
        store(samples, 16);
        EXPECT_EQ(data(flushedChannel(), "PRSA"), bytesOf(expected));
    }
}

// Address space for more bytes than a chunk holds; any access would fault.
class Unreadable {
public:
    // PROT_NONE makes the pages inaccessible and MAP_NORESERVE asks for no swap space, so more
    // than 4 GiB can be mapped on a small machine. If the mapping fails the constructor throws,
    // and the destructor does not run on a bad address.
    explicit Unreadable(std::size_t size)
        : size_(size), address_(::mmap(nullptr, size, PROT_NONE,
                                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {
        if (address_ == MAP_FAILED) {
            throw std::system_error(errno, std::generic_category(), "mmap");
        }
    }
    // A copy would unmap the same range a second time.
    Unreadable(const Unreadable&) = delete;
    Unreadable& operator=(const Unreadable&) = delete;
    ~Unreadable() { ::munmap(address_, size_); }
    std::span<const std::byte> bytes() const {
        return {static_cast<const std::byte*>(address_), size_};
    }

private:
    std::size_t size_;
    void* address_;
};

TEST_F(ChannelFile, MoreThanFourGiBOfSamplesAreRefusedBeforeAnythingIsWritten) {
    write();
    const Chunk before = flushedChannel();
    // The size is 2^32 + 2, a whole number of 2-byte samples, so only the length can be the reason
    // for the refusal. Cut to 32 bits it would be 2 and look like a valid chunk.
    const Unreadable samples((std::size_t{1} << 32) + 2);
    try {
        channel().storeSamples(samples.bytes(), 32, -4.0, 4.0, -2048, 0, 2047);
        FAIL() << "stored";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "chunk data of 4294967298 bytes exceeds the 32-bit size of a chunk");
    }
    EXPECT_EQ(flushedChannel(), before);
}

TEST_F(ChannelFile, ResolutionKeepsTheLowestEightBitsAsFourBytes) {
    // 0x10C is 268, and its lowest eight bits are 0x0C, which is 12. The sample rate may be 0 but
    // its field must be present, or the store would stop before the resolution.
    write(half, {}, {{12, 0}, {17, 0x10C}});
    channel().setResolution(14);
    // The setter writes the resolution as eight bytes and a store as four, so the store below also
    // has to shrink the chunk it finds.
    EXPECT_EQ(data(flushedChannel(), "RESO"), bytesOf(std::uint64_t{14}));
    store(samplePattern(10), 16);
    EXPECT_EQ(data(flushedChannel(), "RESO"), (Bytes{12, 0, 0, 0}));
}

TEST_F(ChannelFile, StoringRewritesTheChunksTheSettersWrote) {
    write();
    channel().setTime("first");
    channel().setSampleRate(1.0);
    channel().setSampleCount(7);
    Chunk list = flushedChannel();
    EXPECT_EQ(data(list, "TIMS"), textBytes("first"));
    EXPECT_EQ(data(list, "SAFR"), bytesOf(1.0));
    EXPECT_EQ(data(list, "DASI"), bytesOf(std::uint64_t{7}));

    store(samplePattern(100), 16);
    channel().setTime("second");
    // The second store has fewer bytes and another sample type, so chunks left over from the first
    // would show. Its 60 bytes at 2 bytes each make the 30 samples expected below.
    store(samplePattern(60), 32);
    list = flushedChannel();
    for (const char* id :
         {"TIMS", "SAFR", "RESO", "DASI", "DATY", "FMT ", "BNDS", "PRSA", "DATA"}) {
        EXPECT_EQ(list.count(id), 1u) << id;
    }
    // A store does not touch the time text, so the last one set remains.
    EXPECT_EQ(data(list, "TIMS"), textBytes("second"));
    EXPECT_EQ(data(list, "SAFR"), bytesOf(2.5e6));
    EXPECT_EQ(data(list, "DASI"), bytesOf(std::uint64_t{30}));
    EXPECT_EQ(data(list, "DATA"), samplePattern(60));
}

// The chunk table is what the writer writes: after the setters and after a
// store, every chunk beside the channel's number and records is a row of
// the table with a size the row allows, and a store writes every row.
TEST_F(ChannelFile, TheChunkTableNamesEveryChunkAMeasurementWrites) {
    write();
    // Returns the identifiers of the measurement chunks in a list and checks each against its
    // table row on the way. An unknown chunk is recorded as a failure and skipped, so one run
    // reports all of them.
    const auto measurementChunksOf = [](const Chunk& list) {
        std::set<std::uint32_t> ids;
        for (const Chunk& chunk : list.children) {
            if (std::set<std::string>{"NUM ", "SACU", "SANE", "TRCU", "TRNE"}.contains(chunk.id)) {
                continue;
            }
            // Adds the chunk's identifier to the message of a failure in this round of the loop.
            SCOPED_TRACE(chunk.id);
            const auto row = std::find_if(measurementChunks.begin(), measurementChunks.end(),
                                          [&](const auto& r) { return r.id == idOf(chunk.id); });
            if (row == measurementChunks.end()) {
                ADD_FAILURE() << "not in the table";
                continue;
            }
            // A row without sizes allows any length.
            EXPECT_TRUE(row->sizes.empty() || std::find(row->sizes.begin(), row->sizes.end(),
                                                        chunk.data.size()) != row->sizes.end())
                << chunk.data.size() << " bytes";
            ids.insert(row->id);
        }
        return ids;
    };
    channel().setTime("2026-12-31T05:00:00+0000");
    channel().setSampleRate(1.0);
    channel().setResolution(12);
    channel().setSampleCount(7);
    // Each of the four setters has written one chunk of its own.
    EXPECT_EQ(measurementChunksOf(flushedChannel()).size(), 4U);
    store(samplePattern(100), 32);
    // The set holds identifiers taken from table rows, so reaching the table's size means that no
    // row was left out.
    EXPECT_EQ(measurementChunksOf(flushedChannel()).size(), measurementChunks.size());
}

// The chunks of a measurement are found once; later measurements write
// them without walking the list (with every walk failing, a walk would add
// second chunks).
TEST_F(ChannelFile, LaterMeasurementsWriteTheChunksFoundAtTheFirst) {
    write();
    // This store runs with the walks working, so the chunks it writes are known to their writers
    // before the failures begin.
    store(samplePattern(100), 16);
    {
        // The inner block limits the failing calls to the writes; reading the list back afterwards
        // needs them to work again.
        CoreFailure blind("lumvex_core_riff_chunk_get_child,lumvex_core_riff_chunk_get_next,"
                          "lumvex_core_riff_chunk_get_id");
        channel().setTime("later");
        channel().setSampleCount(5);
        store(samplePattern(60), 32);
        lsf->scopeSection()->setTime("later");
    }
    const Chunk list = flushedChannel();
    for (const char* id :
         {"TIMS", "SAFR", "RESO", "DASI", "DATY", "FMT ", "BNDS", "PRSA", "DATA"}) {
        EXPECT_EQ(list.count(id), 1u) << id;
    }
    EXPECT_EQ(data(list, "TIMS"), textBytes("later"));
    EXPECT_EQ(data(list, "DATA"), samplePattern(60));
    // The section's own time text lies directly in the "INST" list, beside the channel, so it
    // needs a check of its own.
    EXPECT_EQ(readTree(path()).findList("INST")->count("TIMS"), 1u);
}

TEST_F(ChannelFile, AChunkRemovedByAnotherIsWrittenAnew) {
    write();
    channel().setSampleRate(1.0);
    // Takes the chunk out without going through the channel's setters. The next setSampleRate()
    // must not write into the removed chunk but add a new one, with the new value.
    removeChunk(*findChild(*channel().list(), riffId("SAFR")));
    channel().setSampleRate(2.0);
    const Chunk list = flushedChannel();
    EXPECT_EQ(list.count("SAFR"), 1u);
    EXPECT_EQ(data(list, "SAFR"), bytesOf(2.0));
}

TEST_F(ChannelFile, FirstTimeChunkIsRemovedWhenSamplesAreStored) {
    write(half, {dataChunk("TIME", textBytes("a")), dataChunk("TIME", textBytes("b"))});
    store(samplePattern(4), 16);
    Chunk list = flushedChannel();
    // One store removes one "TIME" chunk, the first in the list, so "b" is still there.
    ASSERT_EQ(list.count("TIME"), 1u);
    EXPECT_EQ(data(list, "TIME"), textBytes("b"));
    // The second store removes "b". The third finds no such chunk and must succeed all the same.
    store(samplePattern(4), 16);
    store(samplePattern(4), 16);
    EXPECT_EQ(flushedChannel().count("TIME"), 0u);
}

TEST_F(ChannelFile, FailedTimeRemovalLeavesEveryOtherChunkWritten) {
    const Bytes samples = samplePattern(40);
    // Returns the error text of a store during which chunk removal fails, or "(stored)" if it went
    // through. The failure ends with the lambda, so the list can be read normally afterwards.
    const auto storeWithoutRemoval = [&] {
        CoreFailure failure("lumvex_core_riff_chunk_remove");
        try {
            store(samples, 16);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("(stored)");
    };
    // Without a "TIME" chunk nothing is removed, so the failing call is never made.
    write();
    EXPECT_EQ(storeWithoutRemoval(), "(stored)");
    const Chunk stored = flushedChannel();
    EXPECT_EQ(data(stored, "DATA"), samples);

    write(half, {dataChunk("TIME", textBytes("t"))});
    EXPECT_EQ(storeWithoutRemoval(), "lumvex_core_riff_chunk_remove failed");
    Chunk list = flushedChannel();
    EXPECT_EQ(data(list, "TIME"), textBytes("t"));
    // Apart from the chunk that could not be removed, the list must equal that of the successful
    // store. The error is still raised, but it costs none of the measurement's chunks.
    list.erase("TIME");
    EXPECT_EQ(list, stored);
}

TEST_F(ChannelFile, UnsupportedRawTypeLeavesTheSectionUnchanged) {
    write();
    const Chunk before = flushedChannel();
    // Raw types 64, 2 and 128 are in the sample type table but not marked as measured; 0 is in no
    // row. Both kinds must be refused alike.
    for (std::uint32_t rawType : {64u, 2u, 0u, 128u}) {
        try {
            store(samplePattern(16), rawType);
            FAIL() << rawType << " was stored";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unsupported data type");
        }
    }
    // An equal list shows that the type is checked before the first chunk is written.
    EXPECT_EQ(flushedChannel(), before);
}

struct MissingField {
    int field;                        // 3 of the trigger next, 12 or 17 of the sampler next
    std::vector<std::string> written; // in the order of writing
    const char* explanation;
};

void PrintTo(const MissingField& m, std::ostream* os) {
    *os << "field " << m.field;
}

class ChannelMissingField : public ChannelFile,
                            public ::testing::WithParamInterface<MissingField> {};

TEST_P(ChannelMissingField, StopsAfterTheChunksBeforeIt) {
    const MissingField m = GetParam();
    Fields samplerNext = measuredSampler;
    // For field 3 this erases nothing, as the sampler record has only fields 12 and 17; the
    // pre-sample ratio is left out in the next line instead.
    samplerNext.erase(m.field);
    write(m.field == 3 ? std::nullopt : std::optional(half), {}, samplerNext);
    try {
        store(samplePattern(8), 16);
        FAIL() << "stored";
    } catch (const std::out_of_range& e) {
        // The record's lookup fails, explained by what to mend in the settings file.
        EXPECT_STREQ(e.what(), "map::at");
        EXPECT_EQ(quellrec::failure::explanationOf(e), m.explanation);
    }
    // The list holds its number and records, then what the measurement wrote.
    const Chunk list = flushedChannel();
    // The number and the four records make five children. With fewer, begin() + 5 below would
    // point past the end, so the test stops here.
    ASSERT_GE(list.children.size(), 5u);
    std::vector<std::string> written;
    for (auto child = list.children.begin() + 5; child != list.children.end(); ++child) {
        written.push_back(child->id);
    }
    EXPECT_EQ(written, m.written);
}

// Each row's list is one chunk longer than the one before, which pins the order of writing: the
// pre-sample count needs field 3, the sample rate field 12 and the resolution field 17. Chunks
// written before the failure stay in the list.
INSTANTIATE_TEST_SUITE_P(
    Missing, ChannelMissingField,
    ::testing::Values(MissingField{3,
                                   {"DATY", "FMT ", "BNDS"},
                                   "channel 1: the settings file holds no pre-sample ratio "
                                   "(field 3 of the channel's TRNE record)"},
                      MissingField{12,
                                   {"DATY", "FMT ", "BNDS", "PRSA"},
                                   "channel 1: the settings file holds no sample rate (field 12 "
                                   "of the channel's SANE record)"},
                      MissingField{17,
                                   {"DATY", "FMT ", "BNDS", "PRSA", "SAFR"},
                                   "channel 1: the settings file holds no resolution (field 17 "
                                   "of the channel's SANE record)"}),
    [](const auto& info) { return "Field" + std::to_string(info.param.field); });

TEST_F(ChannelFile, NoSamplesStoreAnEmptyDataChunk) {
    write();
    // No bytes are no samples, and half of zero is zero, so both counts are 0. The data chunk must
    // still exist: data() reports a missing one as a failure, though it returns empty bytes.
    store({}, 512);
    const Chunk list = flushedChannel();
    EXPECT_EQ(data(list, "DASI"), bytesOf(std::uint64_t{0}));
    EXPECT_EQ(data(list, "PRSA"), bytesOf(std::int64_t{0}));
    EXPECT_TRUE(data(list, "DATA").empty());
}

// Raw type, bytes per sample, code.
struct ExpectedType {
    std::uint32_t rawType;
    std::uint32_t bytesPerSample;
    std::uint16_t typeCode;
};

TEST(SampleTypes, MeasurementTableNamesFourRawTypes) {
    // The codes are given with the flag bit, as measurementTypeCode() returns them: 0x11 becomes
    // 0x2011.
    const std::array<ExpectedType, 4> expected{
        {{16, 1, 0x2011}, {32, 2, 0x2012}, {256, 4, 0x2004}, {512, 8, 0x2005}}};
    for (const auto& type : expected) {
        const SampleType* found = findMeasurementSampleType(type.rawType);
        ASSERT_NE(found, nullptr) << type.rawType;
        EXPECT_EQ(found->bytesPerSample, type.bytesPerSample);
        EXPECT_EQ(measurementTypeCode(*found), type.typeCode);
    }
    // 2, 4, 8, 64 and 128 belong to types that are known but not measured, while 0 and 1024 belong
    // to none.
    for (std::uint32_t other : {0u, 2u, 4u, 8u, 64u, 128u, 1024u}) {
        EXPECT_EQ(findMeasurementSampleType(other), nullptr) << other;
    }
}

TEST(SampleTypes, GeneratorCodesIgnoreTheFlagBit) {
    // Here the codes stand without the flag bit, and the loop tries each both ways: 17 and 0x2011
    // must find the same row.
    const std::array<ExpectedType, 9> expected{{{2, 2, 2},
                                                {4, 4, 3},
                                                {256, 4, 4},
                                                {512, 8, 5},
                                                {16, 1, 17},
                                                {32, 2, 18},
                                                {64, 4, 19},
                                                {8, 8, 20},
                                                {128, 8, 21}}};
    for (const auto& type : expected) {
        for (std::uint16_t code :
             {type.typeCode, static_cast<std::uint16_t>(type.typeCode | 0x2000)}) {
            const SampleType* found = findSampleType(code);
            ASSERT_NE(found, nullptr) << code;
            EXPECT_EQ(found->rawType, type.rawType);
            EXPECT_EQ(found->bytesPerSample, type.bytesPerSample);
        }
    }
    // 0 and 0x2000 are the same code once the flag is cleared. 1, 6, 16 and 22 lie just outside
    // the two runs of known codes, 2 to 5 and 17 to 21. 0x4011 has a different high bit, which
    // must not be ignored.
    for (std::uint16_t other : {0, 0x2000, 1, 6, 16, 22, 0x4011}) {
        EXPECT_EQ(findSampleType(other), nullptr) << other;
    }
}

} // namespace
