// Settings records: reading the field map, the word buffer and write-back.

#include "lsf/lsf.h"
#include "lsf/settings_record.h"
#include "lsf/tests/file_fixture.h"
#include "lsf/tests/support/lsf_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quellrec::lsf::test;

namespace {

using namespace quellrec::lsf;

// A file whose root holds the given data chunks, opened as an LSF.
class RecordFile : public FileFixture {
protected:
    // Hides the fixture's function of the same name, which is why that one is called with its
    // class name. The file has to be written before it is opened.
    void open(std::vector<Chunk> chunks) {
        write(listChunk("LSF ", std::move(chunks)));
        lsf = FileFixture::open();
    }
    // The array type takes only literals of four characters and their terminator, so an identifier
    // of the wrong length does not compile.
    std::shared_ptr<Lumvex::Core::RIFFChunk> chunk(const char (&id)[5]) {
        auto found = findChild(*lsf->root(), riffId(id));
        EXPECT_TRUE(found);
        return found;
    }
    // The chunk as the file holds it after a flush.
    Bytes flushed(const char* id) {
        const Chunk root = FileFixture::flushed(*lsf);
        const Chunk* found = root.find(id);
        EXPECT_NE(found, nullptr);
        return found ? found->data : Bytes{};
    }

    // Being a member, it outlives the records declared in a test body, which may write into its
    // chunks when they are destroyed.
    std::unique_ptr<LSF> lsf;
};

TEST_F(RecordFile, ValuesFollowTheMaskInFieldOrder) {
    const std::uint64_t mask = 1u << 3 | 1u << 10;
    // The mask is the third word and the values begin at the fifth, one for each set bit from the
    // lowest up: bit 3 takes 300 and bit 10 takes 1000.
    open({dataChunk("SANE", wordsToBytes({11, 12, mask, 13, 300, 1000}))});
    SamplerRecord record(chunk("SANE"));
    EXPECT_EQ(record.at(3), 300);
    EXPECT_EQ(record.at(10), 1000);
    EXPECT_FALSE(record.has(4));
    EXPECT_EQ(record.fields().size(), 2u);
    EXPECT_EQ(record.buffer(), (std::vector<std::uint64_t>{11, 12, mask, 13, 300, 1000}));
}

TEST_F(RecordFile, MaskBitsZeroAndOneNameNoFieldAndTakeNoWord) {
    // Three bits are set but only one value follows. If bits 0 or 1 took a word, field 2 would not
    // find its 42.
    open({dataChunk("TRNE", wordsToBytes({0, 0, 0b111, 0, 42}))});
    TriggerRecord record(chunk("TRNE"));
    EXPECT_FALSE(record.has(0));
    EXPECT_FALSE(record.has(1));
    EXPECT_EQ(record.at(2), 42);
}

TEST_F(RecordFile, EmptyMaskGivesNoFieldsAndWritesTheWordsBackUnchanged) {
    const auto words = std::vector<std::uint64_t>{0x1111, 0x2222, 0, 0x3333, 0x4444};
    open({dataChunk("SACU", wordsToBytes(words))});
    SamplerRecord record(chunk("SACU"));
    EXPECT_TRUE(record.empty());
    EXPECT_THROW(record.at(2), std::out_of_range);
    // The word 0x4444 belongs to no field, yet it must come back, because the whole buffer is
    // written and not just the fields.
    record.writeBack();
    EXPECT_EQ(flushed("SACU"), wordsToBytes(words));
}

TEST_F(RecordFile, AbsentFieldRaisesMapAt) {
    open({dataChunk("SANE", recordBytes({{5, 1}}))});
    SamplerRecord record(chunk("SANE"));
    try {
        record.at(6);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        // The wording is that of std::map::at in libstdc++, passed on unchanged.
        EXPECT_STREQ(e.what(), "map::at");
    }
}

TEST_F(RecordFile, TrailingBytesOfNoWholeWordAreDropped) {
    Bytes bytes = recordBytes({{7, -5}}); // 5 words
    for (std::uint8_t extra = 1; extra <= 5; ++extra) {
        bytes.push_back(extra);
    }
    // 45 bytes hold five whole words of 8 and 5 bytes over. Writing back therefore shortens the
    // chunk to 40.
    ASSERT_EQ(bytes.size(), 45u);
    open({dataChunk("TRCU", bytes)});
    TriggerRecord record(chunk("TRCU"));
    EXPECT_EQ(record.buffer().size(), 5u);
    EXPECT_EQ(record.at(7), -5);
    record.writeBack();
    EXPECT_EQ(flushed("TRCU"), Bytes(bytes.begin(), bytes.begin() + 40));
}

TEST_F(RecordFile, RecordTooShortForItsMaskIsRefused) {
    const std::uint64_t twoFields = 1u << 2 | 1u << 3;
    // Three ways to be short: two words without a mask, a mask of two fields that needs six words
    // but has five, and 23 bytes, one less than the three words up to the mask.
    open({
        dataChunk("SANE", wordsToBytes({0, 0})),
        dataChunk("TRNE", wordsToBytes({0, 0, twoFields, 0, 9})),
        dataChunk("SACU", Bytes(23, 0)),
    });
    for (const auto* id : {"SANE", "TRNE", "SACU"}) {
        auto found = findChild(*lsf->root(), idOf(id));
        ASSERT_TRUE(found);
        try {
            SettingsRecord record(found);
            FAIL() << id << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "settings record " + std::string(id) + " too short");
        }
    }
}

TEST_F(RecordFile, ThreeWordsWithEmptyMaskAreARecord) {
    // With no field in the mask the record may end right after it; the fourth word is not
    // required.
    open({dataChunk("FGCU", wordsToBytes({1, 2, 0}))});
    GeneratorRecord record(chunk("FGCU"));
    EXPECT_TRUE(record.empty());
}

TEST_F(RecordFile, CopiedBufferIsWrittenWhileTheFieldMapStays) {
    open({dataChunk("SACU", recordBytes({{4, 1}, {9, 2}})),
          dataChunk("SANE", recordBytes({{4, 10}, {20, 30}}, {7, 8, 9}))});
    SamplerRecord current(chunk("SACU"));
    SamplerRecord next(chunk("SANE"));
    // Takes over only the words. Lookups go on answering from the map built when "SACU" was read,
    // so field 20 stays absent.
    current.copyBuffer(next);
    EXPECT_EQ(current.at(4), 1);
    EXPECT_EQ(current.at(9), 2);
    EXPECT_FALSE(current.has(20));
    // The field map is a view of what was read: changing it writes nothing.
    current.at(4) = 99;
    EXPECT_EQ(current.at(4), 99);
    current.writeBack();
    // Neither the old values 1 and 2 nor the 99 reach the file, only the words copied from "SANE".
    EXPECT_EQ(flushed("SACU"), recordBytes({{4, 10}, {20, 30}}, {7, 8, 9}));
}

TEST_F(RecordFile, SamplerAndTriggerRecordsWriteBackWhenDestroyedGeneratorRecordsNot) {
    const Bytes original = recordBytes({{3, 33}});
    const Bytes changed = recordBytes({{3, 44}});
    open({dataChunk("SANE", original), dataChunk("TRNE", original), dataChunk("FGCU", original)});
    for (const auto* id : {"SANE", "TRNE", "FGCU"}) {
        const auto chunk = findChild(*lsf->root(), idOf(id));
        ASSERT_TRUE(chunk);
        {
            std::unique_ptr<SettingsRecord> record;
            if (id[0] == 'S') {
                record = std::make_unique<SamplerRecord>(chunk);
            } else if (id[0] == 'T') {
                record = std::make_unique<TriggerRecord>(chunk);
            } else {
                record = std::make_unique<GeneratorRecord>(chunk);
            }
            // The chunk now holds 44 while the record still holds 33. After the block, 33 in the
            // file means that the destructor wrote, and 44 that it did not.
            writeData(*lsf->root(), chunkId(*chunk), changed.data(),
                      static_cast<std::uint32_t>(changed.size()));
        }
        EXPECT_EQ(flushed(id), id[0] == 'F' ? changed : original) << id;
    }
}

TEST_F(RecordFile, MovedFromRecordWritesNothing) {
    const Bytes original = recordBytes({{3, 33}});
    const Bytes changed = recordBytes({{3, 44}});
    open({dataChunk("TRNE", original)});
    auto moved = std::make_unique<TriggerRecord>(chunk("TRNE"));
    TriggerRecord holder(std::move(*moved));
    EXPECT_EQ(holder.at(3), 33);
    writeData(*lsf->root(), riffId("TRNE"), changed.data(),
              static_cast<std::uint32_t>(changed.size()));
    // Destroys the emptied record while the holder is still alive, so a write of 33 could only
    // come from the moved-from one.
    moved.reset();
    EXPECT_EQ(flushed("TRNE"), changed);
}

TEST(FixedPoint, ScalesByTheFractionBits) {
    // 2^51 / 2^52 = 0.5, and below -(3 * 2^24) / 2^24 = -3.
    EXPECT_DOUBLE_EQ(fixedToDouble(std::int64_t{1} << 51, 52), 0.5);
    EXPECT_DOUBLE_EQ(fixedToDouble(-(std::int64_t{3} << 24), 24), -3.0);
    EXPECT_DOUBLE_EQ(fixedToDouble(toFixed(1e6, 24), 24), 1e6);
}

} // namespace
