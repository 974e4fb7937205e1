// The README's table of fields is the field catalog, row for row.

#include "lsf/field_catalog.h"
#include "testsupport/files.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

using namespace quellrec::lsf;

// The order here is the order of the sections in the expected table, so it has to match the
// README. A kind left out would drop its rows from the comparison's expected side.
constexpr RecordKind allKinds[] = {RecordKind::ScopeSampler,   RecordKind::ScopeTrigger,
                                   RecordKind::ChannelSampler, RecordKind::ChannelTrigger,
                                   RecordKind::TriggerInput,   RecordKind::Generator};

// "fixed 24, Hz", "integer 0-255, bits", "code (1 stream, 2 block)", "flag".
std::string kindText(const FieldInfo& field) {
    std::string text;
    switch (field.type) {
    case FieldType::Flag:
        text = "flag";
        break;
    case FieldType::Fixed:
        text = fmt::format("fixed {}", field.fractionBits);
        break;
    case FieldType::Integer:
        // The full unsigned 32-bit range reads as "code". A range that ends at the int64 maximum
        // and starts at 0 or at the int64 minimum drops its bounds. Other ranges are spelled out,
        // so 0 to 255 gives "integer 0-255".
        if (field.minimum == 0 && field.maximum == FieldCatalogDetail::uint32Max) {
            text = "code";
        } else if (field.maximum == FieldCatalogDetail::int64Max &&
                   (field.minimum == 0 || field.minimum == FieldCatalogDetail::int64Min)) {
            text = "integer";
        } else {
            text = fmt::format("integer {}-{}", field.minimum, field.maximum);
        }
        break;
    }
    if (!field.unit.empty()) {
        text += fmt::format(", {}", field.unit);
    }
    if (!field.note.empty()) {
        text += fmt::format(" ({})", field.note);
    }
    return text;
}

std::string catalogTable() {
    std::string table = "| record | number | name | kind |\n|---|---|---|---|\n";
    for (const RecordKind kind : allKinds) {
        // A kind's name stands in its first row alone; its later rows get a blank first cell, "|
        // |".
        bool first = true;
        for (const FieldInfo& field : fieldsOf(kind)) {
            const std::string record = first ? fmt::format(" {} ", recordKindName(kind)) : " ";
            table += fmt::format("|{}| {} | {} | {} |\n", record, field.number, field.name,
                                 kindText(field));
            first = false;
        }
    }
    return table;
}

// The table from its header line to the first line that is not a row.
std::string readmeTable(const std::string& readme) {
    std::istringstream lines(readme);
    std::string table;
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        // Getting in needs the exact header line, so tables with other headers are passed over.
        // Once inside, a leading "|" is enough, which lets the separator row through.
        inTable = inTable ? line.starts_with("|") : line == "| record | number | name | kind |";
        if (inTable) {
            table += line + "\n";
        } else if (!table.empty()) {
            break;
        }
    }
    // Without the header line this is empty, which cannot equal the expected table, as that has at
    // least its header.
    return table;
}

TEST(ReadmeFields, TheTableIsTheFieldCatalog) {
    const std::string readme = quellrec::testsupport::readFile(LSF_TOOL_README);
    const std::string expected = catalogTable();
    EXPECT_EQ(readmeTable(readme), expected)
        << "the table in " << LSF_TOOL_README << " should read:\n"
        << expected;
}

} // namespace
