/*
 * Checks the command line parser by what it prints and what it fills in. A helper turns a list of
 * words into an argv, runs the parser with string streams for output and errors, and hands back
 * both texts with the options. The table test compares all of these for each case; the tests after
 * it look at the help listing and at the version text.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quellrec::app;

struct ParseResult {
    ProgramOptions options;
    std::string out;
    std::string err;
};

ParseResult parse(std::vector<std::string> arguments) {
    // The program name takes the place of argv[0]. It has to go in before the pointers are taken,
    // since inserting moves the strings.
    arguments.insert(arguments.begin(), "quellrec");
    std::vector<const char*> argv;
    // The loop needs a reference: c_str() of a copy would dangle after each turn. The pointers
    // stay good as long as `arguments` is not changed.
    for (const auto& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    // As in main, a null pointer ends argv but is not counted: for "--help" the count passed is 2,
    // while argv has 3 entries.
    argv.push_back(nullptr);
    ParseResult result;
    std::ostringstream out;
    std::ostringstream err;
    parseCommandLine(static_cast<int>(arguments.size()), argv.data(), result.options, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

const std::string helpCaption = "Options for \"quellrec\":\n";
// Has to change together with versionInfo, as does the text in the VersionText test.
const std::string versionLine = "0.1.0.5VERSION_EXTRA\n";

struct Case {
    const char* title;
    std::vector<std::string> arguments;
    // Exact stdout, unless `helpExpected`: then stdout is the help listing, followed by
    // `out` (the version line or nothing).
    bool helpExpected;
    std::string out;
    std::string err;
    // The options expected after the call. A case with an error expects the defaults here, even
    // for options that stood before the faulty word.
    ProgramOptions fields;
};

// Test names show the case, not the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.title;
}

class ParseCommandLine : public testing::TestWithParam<Case> {};

TEST_P(ParseCommandLine, PrintsAndFills) {
    const Case& c = GetParam();
    const ParseResult result = parse(c.arguments);
    if (c.helpExpected) {
        // Searching backwards from position 0 can match only there, so this asks whether the
        // output begins with the caption.
        ASSERT_EQ(result.out.rfind(helpCaption, 0), 0u) << result.out;
        // The listing's wording is left to the HelpListing test; here only the end counts. With
        // "--version" and "--help" together, the output must end in a blank line followed by the
        // version line.
        const std::string tail = "\n\n" + c.out;
        // Without this check a shorter output would make the subtraction below wrap around, and
        // substr would throw.
        ASSERT_GE(result.out.size(), tail.size());
        EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail) << result.out;
    } else {
        EXPECT_EQ(result.out, c.out);
    }
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.options.source, c.fields.source);
    EXPECT_EQ(result.options.destination, c.fields.destination);
    EXPECT_EQ(result.options.tmpfile, c.fields.tmpfile);
    EXPECT_EQ(result.options.logfile, c.fields.logfile);
    EXPECT_EQ(result.options.disableOverWrite, c.fields.disableOverWrite);
}

// The values go by position and four of them are strings, so two swapped arguments still compile
// and end up in the wrong fields.
ProgramOptions fields(std::string source, std::string destination, std::string tmpfile,
                      std::string logfile, bool disableOverWrite) {
    return ProgramOptions{source, destination, tmpfile, logfile, disableOverWrite};
}

// Some cases rest on the parser's spelling rules: "-tt.lsf" is "-t" with the value "t.lsf"
// attached, and "--disable" is taken as the start of "--disableOverWrite". An error suppresses the
// rest: "-o" discards the source given before it and the "--version" after it, and a repeated
// "--source" keeps "--help" from printing. Help does not stop the filling, so "-h -d out" still
// sets the destination.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLine,
    testing::Values(
        Case{"NoArguments", {}, false, "", "", {}}, Case{"Help", {"--help"}, true, "", "", {}},
        Case{"ShortHelpWithValue",
             {"-h", "-d", "out"},
             true,
             "",
             "",
             fields("", "out", "", "", false)},
        Case{"Version", {"--version"}, false, versionLine, "", {}},
        Case{"HelpAndVersionHelpFirst", {"--version", "--help"}, true, versionLine, "", {}},
        Case{"ShortOIsUnknownAndDropsTheRest",
             {"-s", "a.lsf", "-o", "--version"},
             false,
             "",
             "unrecognised option '-o'\n",
             {}},
        Case{"FullSwitch", {"--disableOverWrite"}, false, "", "", fields("", "", "", "", true)},
        Case{"AbbreviatedSwitch", {"--disable"}, false, "", "", fields("", "", "", "", true)},
        Case{"RepeatedOptionKeepsDefaults",
             {"--source", "a", "--source", "b", "--help"},
             false,
             "",
             "option '--source' cannot be specified more than once\n",
             {}},
        Case{"ShortValueAndLongEquals",
             {"-s", "in.lsf", "--destination=/var/data", "-tt.lsf", "--logfile", "log.txt"},
             false,
             "",
             "",
             fields("in.lsf", "/var/data", "t.lsf", "log.txt", false)},
        Case{"EmptyLogfileValue", {"--logfile", ""}, false, "", "", {}},
        Case{"MissingValue",
             {"--tmpfile"},
             false,
             "",
             "the required argument for option '--tmpfile' is missing\n",
             {}},
        Case{"ValueGivenToSwitch",
             {"--version=1"},
             false,
             "",
             "option '--version' does not take any arguments\n",
             {}},
        // The library's default parser drops a word that belongs to no option.
        Case{"StrayWordIgnored",
             {"file.lsf", "-d", "out"},
             false,
             "",
             "",
             fields("", "out", "", "", false)}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.title); });

TEST(HelpListing, ListsEveryOptionWithItsText) {
    const std::string out = parse({"--help"}).out;
    for (const char* text :
         {"-h [ --help ]", "display this help text and exit", "-s [ --source ] arg", "source file",
          "-d [ --destination ] arg", "destination directory", "-t [ --tmpfile ] arg", "tmp file",
          "-l [ --logfile ] arg", "logfile", "--disableOverWrite", "don't overwrite when disk full",
          "--version"}) {
        // Names and descriptions are sought separately, so the width of the columns between them
        // does not matter.
        EXPECT_NE(out.find(text), std::string::npos) << text << " missing in\n" << out;
    }
    // The declaration order is the listing order.
    EXPECT_LT(out.find("--help"), out.find("--source"));
    // A name that is absent gives npos, the largest position, and would pass as the later one; the
    // loop above is what catches that.
    EXPECT_LT(out.find("--logfile"), out.find("--disableOverWrite"));
}

TEST(VersionText, JoinsNumbersAndExtra) {
    EXPECT_EQ(toString(versionInfo), "0.1.0.5VERSION_EXTRA");
    // The numbers are joined by dots without padding, and a zero keeps its place: 12, 0, 345 and
    // 65535 give "12.0.345.65535". The extra text follows the fourth number with no separator, as
    // the line above shows.
    EXPECT_EQ(toString(VersionInfo{12, 0, 345, 65535, ""}), "12.0.345.65535");
}

} // namespace
