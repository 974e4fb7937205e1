// Lookups in the key=value text of the generator section.

#include "failure/explanation.h"
#include "lsf/ini_settings.h"
#include "lsf/lsf.h"
#include "lsf/tests/file_fixture.h"
#include "lsf/tests/support/lsf_builder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace quellrec::lsf::test;

namespace {

using namespace quellrec::lsf;

// Stores a key=value text as the INIS chunk of a small file, opens it and checks how IniSettings
// finds and converts values. load() has to come first, since it creates the object that lookup()
// and the tests ask. A key that is absent, or whose value is no number, makes a numeric lookup
// return false and leaves the receiver alone. A number out of range throws instead, with an
// explanation naming the setting, its section and the value.
class IniText : public FileFixture {
protected:
    // The root holds INIS directly, with no generator list around it, so IniSettings is built here
    // from the chunk. The returned reference ends with the next load(), which replaces ini.
    IniSettings& load(const std::string& text) {
        write(listChunk("LSF ", {dataChunk("INIS", textBytes(text))}));
        lsf = open();
        ini = std::make_unique<IniSettings>(findChild(*lsf->root(), riffId("INIS")));
        return *ini;
    }
    // The value found, or "(missing)".
    std::string lookup(const std::string& section, const std::string& key) {
        // The marker shows whether getString() wrote anything: for "k3=" it returns true without
        // touching value, and "(unset)" comes back.
        std::string value = "(unset)";
        return ini->getString(section, key, value) ? value : "(missing)";
    }

    std::unique_ptr<LSF> lsf;
    // Declared after lsf and so destroyed before it, while the file is still open.
    std::unique_ptr<IniSettings> ini;
};

TEST_F(IniText, CarriageReturnsAreRemovedAnywhere) {
    // The returns also sit inside a key and a value: "k\r2=a\rb" must read as k2 with "ab", and
    // "[A]\r" must still match "[A]".
    load("[A]\r\nx1=5\r\nk\r2=a\rb\r\n");
    std::int64_t value = 0;
    EXPECT_TRUE(ini->getInt("[A]", "x1", value));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(lookup("[A]", "k2"), "ab");
}

// One lookup and what it finds: the value, "(missing)", or "(unset)" for a key found with an
// empty value, which leaves the receiver as it was.
struct Lookup {
    // Given with its brackets: "[A]" names the section, "A" finds nothing.
    const char* section;
    const char* key;
    const char* found;
};

struct LookupCase {
    const char* name;
    const char* text;
    // Made in this order on the one loaded text.
    std::vector<Lookup> lookups;
    friend void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }
};

class IniLookups : public IniText, public testing::WithParamInterface<LookupCase> {};

TEST_P(IniLookups, FindWhatTheTextHolds) {
    load(GetParam().text);
    // All lookups go to the same object, so a position or result kept from one would show up in
    // the next.
    for (const Lookup& l : GetParam().lookups) {
        EXPECT_EQ(lookup(l.section, l.key), l.found)
            << "\"" << l.section << "\" \"" << l.key << "\"";
    }
}

// The last case finds k2 although no line feed ends its line, and finds k1 again after a later key
// and a miss.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniLookups,
    testing::Values(
        LookupCase{"KeysAreFoundOnlyInsideTheirSection",
                   "k0=before\n[A]\nk1=a\n\nk3=after blank\n[B]\nk2=b\n[A]\nk4=second A\n",
                   {{"[A]", "k1", "a"},
                    {"[A]", "k3", "after blank"},
                    {"[A]", "k2", "(missing)"},
                    {"[B]", "k2", "b"},
                    {"[A]", "k0", "(missing)"},
                    // The first "[A]" ends at "[B]"; nothing after it is looked at.
                    {"[A]", "k4", "(missing)"},
                    {"[C]", "k1", "(missing)"}}},
        LookupCase{"NamesAreComparedExactly",
                   "[A]\nKey=1\n key=2\nkey =3\n[a]\nkey=4\n",
                   {{"[A]", "Key", "1"},
                    {"[A]", " key", "2"},
                    {"[A]", "key ", "3"},
                    {"[A]", "key", "(missing)"},
                    {"[a]", "key", "4"},
                    {"A", "Key", "(missing)"},
                    {" [A]", "Key", "(missing)"}}},
        LookupCase{"ShortAndEmptyKeysMatchExactlyToo",
                   "[A]\nkk=1\nk=2\n=3\n",
                   {{"[A]", "k", "2"}, {"[A]", "", "3"}, {"[A]", "kk", "1"}}},
        LookupCase{"ValueIsEverythingAfterTheFirstEquals",
                   "[A]\nk1= 12\nk2=a=b\nk3=\nk4\nk5=x[y\nk6=after\n",
                   {{"[A]", "k1", " 12"},
                    {"[A]", "k2", "a=b"},
                    {"[A]", "k3", "(unset)"},
                    // Without "=" the line is both key and value.
                    {"[A]", "k4", "k4"},
                    // A "[" anywhere ends the section.
                    {"[A]", "k5", "(missing)"},
                    {"[A]", "k6", "(missing)"}}},
        LookupCase{"EveryLookupStartsAtTheBeginning",
                   "[A]\nk1=1\nk2=2",
                   {{"[A]", "k2", "2"},
                    {"[A]", "nothing", "(missing)"},
                    {"[A]", "k1", "1"},
                    {"[A]", "k2", "2"}}}),
    [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST_F(IniText, IntegersConvertLikeStoi) {
    // k2 gives -7 because conversion stops at the first character that is no digit, and k1 skips
    // its leading blank. k5 is the largest 32-bit value; k6 lies one above it and k7 one below the
    // smallest, -2147483648.
    load("[A]\nk1= 12\nk2=-7xyz\nk3=abc\nk4=\nk5=2147483647\nk6=2147483648\nk7=-2147483649\n"
         "k8=+3\n");
    // The receiver has 64 bits, yet the accepted range is that of a 32-bit integer.
    std::int64_t value = 99;
    EXPECT_TRUE(ini->getInt("[A]", "k1", value));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(ini->getInt("[A]", "k2", value));
    EXPECT_EQ(value, -7);
    EXPECT_TRUE(ini->getInt("[A]", "k5", value));
    EXPECT_EQ(value, 2147483647);
    EXPECT_TRUE(ini->getInt("[A]", "k8", value));
    EXPECT_EQ(value, 3);
    // Set back to 99 so that the check after the three misses proves that none wrote to it: k3 is
    // no number, k4 is empty and k9 is not in the text.
    value = 99;
    EXPECT_FALSE(ini->getInt("[A]", "k3", value));
    EXPECT_FALSE(ini->getInt("[A]", "k4", value));
    EXPECT_FALSE(ini->getInt("[A]", "k9", value));
    EXPECT_EQ(value, 99);
    // Being out of range must throw and not count as missing, as k3 does.
    for (const auto& [key, text] : {std::pair{"k6", "2147483648"}, {"k7", "-2147483649"}}) {
        try {
            ini->getInt("[A]", key, value);
            FAIL() << key;
        } catch (const std::out_of_range& e) {
            // what() is just the name of the conversion function; the details travel in the
            // explanation.
            EXPECT_STREQ(e.what(), "stoi");
            EXPECT_EQ(quellrec::failure::explanationOf(e),
                      "setting \"" + std::string(key) + "\" in section [A] has the value \"" +
                          text + "\", which is out of range for a 32-bit integer");
        }
    }
}

TEST_F(IniText, RealsConvertLikeStod) {
    // k2 has a blank before the number and an "s" after it and still gives -0.125. k4 is beyond
    // the largest double, about 1.8e308.
    load("[A]\nk1=2.5e3\nk2= -0.125s\nk3=abc\nk4=1e999\nk5=\n");
    double value = 99;
    EXPECT_TRUE(ini->getDouble("[A]", "k1", value));
    EXPECT_DOUBLE_EQ(value, 2500.0);
    EXPECT_TRUE(ini->getDouble("[A]", "k2", value));
    EXPECT_DOUBLE_EQ(value, -0.125);
    // A fresh marker: no number, an empty value and an absent key must all leave it at 99.
    value = 99;
    EXPECT_FALSE(ini->getDouble("[A]", "k3", value));
    EXPECT_FALSE(ini->getDouble("[A]", "k5", value));
    EXPECT_FALSE(ini->getDouble("[A]", "missing", value));
    EXPECT_EQ(value, 99);
    try {
        ini->getDouble("[A]", "k4", value);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stod");
        EXPECT_EQ(quellrec::failure::explanationOf(e),
                  "setting \"k4\" in section [A] has the value \"1e999\", which is out of range "
                  "for a real number");
    }
}

TEST_F(IniText, OutOfRangeExplanationShowsTheValueAsPlainText) {
    // The explanation goes into the journal's line, which must stay short, printable text.
    load("[A]\nk1=99999999999\xff\x01" + std::string(100, '9') + "\n");
    std::int64_t value = 0;
    try {
        ini->getInt("[A]", "k1", value);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        // Each unprintable byte becomes one "?", and the value is cut after 64 characters, 11 + 2
        // + 51, with "..." to mark the cut.
        EXPECT_EQ(quellrec::failure::explanationOf(e),
                  "setting \"k1\" in section [A] has the value \"99999999999??" +
                      std::string(51, '9') + "...\", which is out of range for a 32-bit integer");
    }
}

TEST_F(IniText, EmptyTextFindsNothing) {
    // An empty text is no error: the object can be built and asked, and the lookup simply misses.
    load("");
    EXPECT_EQ(lookup("[A]", "k1"), "(missing)");
    EXPECT_EQ(ini->text(), "");
}

} // namespace
