/*
 * Checks two lookup tables against the rules their users rely on. The field catalog gives, for
 * each kind of record, a field's number, name, type and scaling, and findField must reach the same
 * entry by number or by name. The table of sample codes must agree with the logger's own table on
 * which codes exist and how wide their samples are. Pinned numbers and scalings guard against a
 * change that would still look consistent inside the tool.
 */
#include "lsf/sample_types.h"
#include "tools/lsf/field_catalog.h"
#include "tools/lsf/sample_codes.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The catalog loop below covers the kinds listed here, so a new kind has to be added to be
// checked.
constexpr RecordKind allKinds[] = {RecordKind::ScopeSampler,   RecordKind::ScopeTrigger,
                                   RecordKind::ChannelSampler, RecordKind::ChannelTrigger,
                                   RecordKind::TriggerInput,   RecordKind::Generator};

TEST(FieldCatalog, EveryKindHasUniqueNumbersAndNamesThatFindThemselves) {
    for (RecordKind kind : allKinds) {
        SCOPED_TRACE(std::string(recordKindName(kind)));
        std::set<int> numbers;
        std::set<std::string_view> names;
        ASSERT_FALSE(fieldsOf(kind).empty());
        for (const FieldInfo& field : fieldsOf(kind)) {
            // insert reports false in second for a value already present, which exposes a
            // duplicate within the kind.
            EXPECT_TRUE(numbers.insert(field.number).second) << field.number;
            EXPECT_TRUE(names.insert(field.name).second) << field.name;
            EXPECT_GE(field.number, firstFieldNumber);
            EXPECT_LE(field.number, lastFieldNumber);
            // Catalog names must already be in the normal form, since findField also accepts
            // looser spellings of them.
            EXPECT_EQ(normaliseFieldName(field.name), field.name);
            // Addresses are compared, so the lookup must return this very entry and not another
            // with equal contents.
            EXPECT_EQ(findField(kind, field.number), &field);
            EXPECT_EQ(findField(kind, field.name), &field);
            if (field.type == FieldType::Fixed) {
                // More fraction bits leave less range in the signed 64-bit value: 24 bits reach
                // just below 2^39, and 52 bits just below 2^11.
                EXPECT_TRUE(std::set<int>({24, 32, 40, 52}).contains(field.fractionBits));
            }
            if (field.type == FieldType::Integer) {
                EXPECT_LT(field.minimum, field.maximum);
            }
        }
    }
}

// Fields whose scaling the logger's readers depend on.
TEST(FieldCatalog, ScalingsAreThoseTheLoggerReads) {
    // The last number is the count of fraction bits, 0 for flags and integers. Field numbers
    // belong to a kind: 12 is the sample rate of a sampler but the amplitude of the generator.
    const struct {
        RecordKind kind;
        const char* name;
        int number;
        FieldType type;
        int bits;
    } expected[] = {
        {RecordKind::ScopeSampler, "sample_rate", 12, FieldType::Fixed, 24},
        {RecordKind::ScopeSampler, "record_length", 15, FieldType::Integer, 0},
        {RecordKind::ScopeTrigger, "trigger_time_out", 5, FieldType::Fixed, 32},
        {RecordKind::ScopeTrigger, "trigger_delay", 17, FieldType::Fixed, 40},
        {RecordKind::ChannelSampler, "range", 8, FieldType::Fixed, 32},
        {RecordKind::ChannelSampler, "sample_rate", 12, FieldType::Fixed, 24},
        {RecordKind::ChannelSampler, "safe_ground_threshold", 30, FieldType::Fixed, 52},
        {RecordKind::ChannelTrigger, "pre_sample_ratio", 3, FieldType::Fixed, 52},
        {RecordKind::ChannelTrigger, "first_time", 16, FieldType::Fixed, 40},
        {RecordKind::TriggerInput, "kind", 9, FieldType::Integer, 0},
        {RecordKind::Generator, "frequency", 10, FieldType::Fixed, 24},
        {RecordKind::Generator, "amplitude", 12, FieldType::Fixed, 32},
        {RecordKind::Generator, "start_at_the_end", 3, FieldType::Flag, 0},
    };
    for (const auto& e : expected) {
        const FieldInfo* field = findField(e.kind, e.name);
        // A missing name has to stop here, as the next lines dereference the pointer.
        ASSERT_NE(field, nullptr) << e.name;
        EXPECT_EQ(field->number, e.number) << e.name;
        EXPECT_EQ(field->type, e.type) << e.name;
        EXPECT_EQ(field->fractionBits, e.bits) << e.name;
    }
}

TEST(FieldCatalog, NamesAreFoundInTheSpellingsOfPeople) {
    // Capitals, spaces and hyphens are all accepted in place of the catalog's lower case and
    // underscores.
    EXPECT_EQ(findField(RecordKind::ScopeSampler, "Sample Rate")->number, 12);
    EXPECT_EQ(findField(RecordKind::ScopeTrigger, "trigger time-out")->number, 5);
    EXPECT_EQ(findField(RecordKind::ChannelSampler, "safe-ground threshold")->number, 30);
    // A name known to another kind is not found here: the range belongs to the channel's sampler.
    // An unused number gives null in the same way.
    EXPECT_EQ(findField(RecordKind::ScopeSampler, "range"), nullptr);
    EXPECT_EQ(findField(RecordKind::Generator, 7), nullptr);
}

// The tool's sample types must take as many bytes as the logger's.
TEST(SampleCodes, AgreeWithTheLoggersGeneratorSampleTypes) {
    for (std::uint16_t code = 0; code < 64; ++code) {
        const SampleType* logger = findGeneratorSampleType(code);
        const SampleCode* tool = findSampleCode(code);
        // Both lookups must find the code or both must miss it, which also makes the access to
        // tool below valid.
        ASSERT_EQ(logger == nullptr, tool == nullptr) << code;
        if (logger != nullptr) {
            EXPECT_EQ(logger->bytesPerSample, tool->bytes) << code;
        }
    }
    // The code 0x2011 lies outside the range compared above, so it is looked up separately.
    EXPECT_EQ(findSampleCode(0x2011)->name, "uint8");
    EXPECT_EQ(findSampleCode("float64")->code, 5);
}

} // namespace
