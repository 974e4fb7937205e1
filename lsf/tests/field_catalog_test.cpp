/*
 * Checks the table of record fields against its own lookups. The first test walks the fields of
 * each listed kind and requires that number and name are unique, that both lead back to the same
 * entry, and that ranges and fraction sizes are sensible. The second looks fields up by names as a
 * person might type them, and checks that unknown ones give null.
 */
#include "lsf/field_catalog.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using namespace quellrec::lsf;

// Kept by hand: a new RecordKind is checked only once it is added here.
constexpr RecordKind allKinds[] = {RecordKind::ScopeSampler,   RecordKind::ScopeTrigger,
                                   RecordKind::ChannelSampler, RecordKind::ChannelTrigger,
                                   RecordKind::TriggerInput,   RecordKind::Generator};

// Each field must be found again by its number and its name, or a record
// would show or take the wrong field.
TEST(FieldCatalog, EveryKindHasUniqueNumbersAndNamesThatFindThemselves) {
    for (RecordKind kind : allKinds) {
        SCOPED_TRACE(std::string(recordKindName(kind)));
        std::set<int> numbers;
        std::set<std::string_view> names;
        ASSERT_FALSE(fieldsOf(kind).empty());
        for (const FieldInfo& field : fieldsOf(kind)) {
            EXPECT_TRUE(numbers.insert(field.number).second) << field.number;
            EXPECT_TRUE(names.insert(field.name).second) << field.name;
            EXPECT_GE(field.number, firstFieldNumber);
            EXPECT_LE(field.number, lastFieldNumber);
            // Names are stored in normalised form already, so normalising one again must change
            // nothing.
            EXPECT_EQ(normaliseFieldName(field.name), field.name);
            // Compares addresses, so the lookup must return the very entry that fieldsOf lists,
            // not an equal copy.
            EXPECT_EQ(findField(kind, field.number), &field);
            EXPECT_EQ(findField(kind, field.name), &field);
            if (field.type == FieldType::Fixed) {
                EXPECT_TRUE(std::set<int>({24, 32, 40, 52}).contains(field.fractionBits));
            }
            if (field.type == FieldType::Integer) {
                EXPECT_LT(field.minimum, field.maximum);
            }
        }
    }
}

TEST(FieldCatalog, NamesAreFoundInTheSpellingsOfPeople) {
    EXPECT_EQ(findField(RecordKind::ScopeSampler, "Sample Rate")->number, 12);
    EXPECT_EQ(findField(RecordKind::ScopeTrigger, "trigger time-out")->number, 5);
    EXPECT_EQ(findField(RecordKind::ChannelSampler, "safe-ground threshold")->number, 30);
    // Part of a name or an unused number finds nothing instead of the nearest field.
    EXPECT_EQ(findField(RecordKind::ScopeSampler, "range"), nullptr);
    EXPECT_EQ(findField(RecordKind::Generator, 7), nullptr);
}

} // namespace
