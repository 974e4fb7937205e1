/*
 * Parses JSON descriptions and checks the values that would go into an LSF file. parseDescription
 * turns named settings into maps from field number to stored integer, fills in the missing half of
 * a current and next pair, and refuses contradictions with a ToolError. The last test takes the
 * step after that and checks how encodeRecord lays such a map out as bytes.
 */
#include "lsf/record_encoding.h"
#include "tools/lsf/description/description.h"
#include "tools/lsf/tool_error.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace quellrec::lsf;
using namespace quellrec::tools::lsf;

// Where one record of a pair is given, the other takes its fields; where both are given, each
// keeps its own; where neither is, both stay empty.
TEST(Description, RecordsOfAPairDefaultToEachOther) {
    const Description d = parseDescription(Json::parse(R"({"comment": "ignored", "oscilloscope": {
        "sampler": {"next": {"record_length": 7}},
        "trigger": {"current": {"pre_samples_valid": true}},
        "channels": [{"number": 2, "comment": "ignored",
                      "sampler": {"current": {"range": 1}, "next": {"range": 2}}}]}})"));
    ASSERT_TRUE(d.oscilloscope);
    EXPECT_FALSE(d.generator);
    EXPECT_EQ(d.oscilloscope->sampler.current, (RecordFields{{15, 7}}));
    EXPECT_EQ(d.oscilloscope->sampler.next, (RecordFields{{15, 7}}));
    // A flag is stored as an integer, so true becomes 1 in field 14.
    EXPECT_EQ(d.oscilloscope->trigger.next, (RecordFields{{14, 1}}));
    const ChannelDescription& channel = d.oscilloscope->channels.at(0);
    EXPECT_EQ(channel.number, 2u);
    // The range has 32 fraction bits: 1 is stored as 1 * 2^32, and 2 as 2 * 2^32.
    EXPECT_EQ(channel.sampler.current, (RecordFields{{8, 1LL << 32}}));
    EXPECT_EQ(channel.sampler.next, (RecordFields{{8, 2LL << 32}}));
    EXPECT_TRUE(channel.trigger.current.empty());
}

TEST(Description, GeneratorTextWaveformAndOutputs) {
    const Description d = parseDescription(Json::parse(R"({"generator": {
        "text_settings": {"[A]": {"k1": "v", "k2": 12, "k3": 0.5}, "B": {}},
        "waveform": {"type_code": "uint8", "samples": [1, 2, 255]},
        "trigger_outputs": [{"id": -4}, {"id": 5, "enabled": true, "event": 4294967295}]}})"));
    ASSERT_TRUE(d.generator);
    // A section name gets its brackets whether or not the description wrote them, strings lose
    // their quotes, and a section without keys still leaves its header.
    EXPECT_EQ(d.generator->textSettings, "[A]\nk1=v\nk2=12\nk3=0.5\n[B]\n");
    ASSERT_TRUE(d.generator->waveform);
    EXPECT_EQ(d.generator->waveform->typeCode, 0x2011);
    EXPECT_EQ(d.generator->waveform->data, (std::vector<std::uint8_t>{1, 2, 255}));
    ASSERT_EQ(d.generator->triggerOutputs.size(), 2u);
    EXPECT_EQ(d.generator->triggerOutputs[0].id, -4);
    // The first output gives an id alone, so it must come out disabled.
    EXPECT_FALSE(d.generator->triggerOutputs[0].enabled);
    // The largest 32-bit unsigned number must not turn negative or be cut on the way.
    EXPECT_EQ(d.generator->triggerOutputs[1].event, 4294967295u);

    // Three spellings of one code: a hexadecimal string, the plain number 8194, which is 0x2002,
    // and the type's name.
    for (const char* code : {R"("0x2002")", "8194", R"("int16")"}) {
        const Description w = parseDescription(Json::parse(
            std::string(R"({"generator": {"waveform": {"type_code": )") + code + "}}}"));
        EXPECT_EQ(w.generator->waveform->typeCode, 0x2002) << code;
    }
    // A small number is kept as given, without the 0x2000 that the named types above carry.
    // Leaving out the samples gives empty data, whereas a type code of 0 is refused.
    const Description plain =
        parseDescription(Json::parse(R"({"generator": {"waveform": {"type_code": 2}}})"));
    EXPECT_EQ(plain.generator->waveform->typeCode, 2);
    EXPECT_TRUE(plain.generator->waveform->data.empty());
    EXPECT_THROW(parseDescription(Json::parse(R"({"generator": {"waveform": {"type_code": 0}}})")),
                 ToolError);
}

// A channel's sample rate is refused only where it differs from a rate the
// oscilloscope's applied record gives (the fault itself: Build/DescriptionFault).
TEST(Description, ChannelSampleRatesAgreeWithTheOscilloscopesWhereBothAreGiven) {
    // In turn: equal rates, the channel's given by field number 12; no rate on the channel; no
    // rate on the oscilloscope; and a differing current rate, which does not count because the
    // next records agree.
    const char* const accepted[] = {
        R"({"oscilloscope": {"sampler": {"next": {"sample_rate": 1e6}},
            "channels": [{"number": 1, "sampler": {"next": {"12": 1e6}}}]}})",
        R"({"oscilloscope": {"sampler": {"next": {"sample_rate": 1e6}},
            "channels": [{"number": 1, "sampler": {"next": {"range": 2}}}]}})",
        R"({"oscilloscope": {"channels": [{"number": 1, "sampler": {"next": {"sample_rate": 5}}}]}})",
        R"({"oscilloscope": {"sampler": {"next": {"sample_rate": 1e6}},
            "channels": [{"number": 1, "sampler": {"current": {"sample_rate": 2e6},
                                                   "next": {"sample_rate": 1e6}}}]}})",
    };
    for (const char* text : accepted) {
        EXPECT_NO_THROW(parseDescription(Json::parse(text))) << text;
    }
    // The lone current record is copied to next, so 2e6 meets the oscilloscope's 1e6 there and is
    // refused.
    EXPECT_THROW(parseDescription(Json::parse(R"({"oscilloscope": {
        "sampler": {"next": {"sample_rate": 1e6}},
        "channels": [{"number": 1, "sampler": {"current": {"sample_rate": 2e6}}}]}})")),
                 ToolError)
        << "a current record alone is the next one too";
}

TEST(RecordEncoding, ValuesFollowTheMaskInFieldOrder) {
    // Field 10 is listed before field 3, yet the values must follow ascending field numbers. Four
    // 64-bit words come first, then one word a field, which makes six words here.
    const std::vector<std::uint8_t> bytes = encodeRecord({{10, -2}, {3, 5}});
    ASSERT_EQ(bytes.size(), 6 * 8u);
    std::uint64_t words[6];
    std::memcpy(words, bytes.data(), bytes.size());
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    // The third word is the mask, with one bit set for each field present: 8 + 1024 = 1032 for
    // fields 3 and 10.
    EXPECT_EQ(words[2], (1u << 3) | (1u << 10));
    EXPECT_EQ(words[3], 0u);
    EXPECT_EQ(words[4], 5u);
    EXPECT_EQ(static_cast<std::int64_t>(words[5]), -2);
    // An empty record still has its four leading words, 4 * 8 = 32 bytes.
    EXPECT_EQ(encodeRecord({}).size(), 32u);
}

} // namespace
