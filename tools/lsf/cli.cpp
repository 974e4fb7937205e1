/*
 * Runs the lsf command line from two tables: `optionSpecs` says how each option is written and
 * where its value goes, `commands` what each command takes and which function runs it.
 * runLsfTool() looks the command up, parseArguments() turns the rest of the line into an Arguments
 * and checks it against the command's entry, and only then is the command's function called. Those
 * functions use positional[0] and *output without a test of their own, so they depend on these
 * checks. Errors travel as exceptions up to runLsfTool(), which prints one line and returns 1. The
 * help text is made from the same table.
 */
#include "tools/lsf/cli.h"

#include "tools/lsf/description/description.h"
#include "tools/lsf/description/file_build.h"
#include "tools/lsf/dump/dump_text.h"
#include "tools/lsf/dump/file_dump.h"
#include "tools/lsf/export/csv_export.h"
#include "tools/lsf/export/csv_files.h"
#include "tools/lsf/files/file_batch.h"
#include "tools/lsf/files/file_io.h"
#include "tools/lsf/files/measurement.h"
#include "tools/lsf/files/measurement_files.h"
#include "tools/lsf/metrics/ring_metrics.h"
#ifdef QUELLREC_LSF_HDF5
#include "tools/lsf/hdf5/hdf5_module.h"
#endif
#include "tools/lsf/plot/svg_plot.h"
#include "tools/lsf/summary/summary.h"
#include "tools/lsf/tool_error.h"
#include "tools/lsf/trend/trend_svg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellrec::tools::lsf {

namespace {

// What a command line gave, after the command's name.
struct Arguments {
    // In the order given. Commands that take one input read only the first, and parseArguments()
    // makes sure that there is exactly one.
    std::vector<std::string> positional;
    // Unset means not given, while "--output=" gives an empty string; parseArguments() refuses the
    // empty one with a message that suits the command.
    std::optional<std::string> output;
    std::optional<std::string> hdf5;
    std::optional<std::string> channelText;
    std::optional<std::string> stat;
    std::optional<std::string> status;
    std::optional<std::string> ring;
    bool json = false;
    bool csv = false;
    // channelText as a number, once the command line is accepted.
    std::optional<std::uint32_t> channel;
};

// Holds references only, so it must not outlive the runLsfTool() call that made it.
struct Streams {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal;
};

// The options the tool knows; a command takes a set of them.
enum class Option : unsigned { Output, Hdf5, Channel, Stat, Status, Ring, Json, Csv };

// A set of options as one bit each, at the place of the enumerator: Output is 1 and Channel is 4,
// so {Output, Channel} is 5. With a 32-bit unsigned there is room for 32 options. An empty list
// gives the empty set, which Inputs uses as its default.
class OptionSet {
public:
    constexpr OptionSet(std::initializer_list<Option> options) {
        for (const Option option : options) {
            bits_ |= bit(option);
        }
    }
    constexpr bool has(Option option) const { return (bits_ & bit(option)) != 0; }

private:
    static constexpr unsigned bit(Option option) { return 1U << static_cast<unsigned>(option); }
    unsigned bits_ = 0;
};

// Takes decimal digits only, over the whole text: "2" and "02" give 2, while "", "0", "+2", "-1",
// "2x" and numbers beyond 32 bits are refused. It serves both as the check while the option is
// read and as the conversion at the end of parseArguments().
std::uint32_t channelNumber(const std::string& text) {
    std::uint32_t number = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (failure != std::errc() || end != text.data() + text.size() || number == 0) {
        throw ToolError(fmt::format("--channel needs a channel number, not '{}'", text));
    }
    return number;
}

// An option as it is written: "--name VALUE", "--name=VALUE", "-x VALUE" or,
// for a flag, "--name".
struct OptionSpec {
    // The key that commands list in their OptionSet and that given() searches for; each option has
    // one entry in the table.
    Option id;
    std::string_view name;
    std::string_view shortName; // empty: none
    // The value's place; null for a flag, which has `flag` instead.
    std::optional<std::string> Arguments::*value = nullptr;
    // Exactly one of `value` and `flag` is set in each entry. given() and readOption() test one of
    // them and then use the other without a test.
    bool Arguments::*flag = nullptr;
    // Only options with a value use this; a repeated flag just sets true again.
    std::string_view givenTwice{};
    // When the value is missing after the option ("{}" is the option as
    // written), and whether an empty "--name=" is refused with it too.
    std::string_view needsValue{};
    bool refuseEmpty = false;
    // Checks the value as soon as it is read; may be null.
    void (*check)(const std::string&) = nullptr;
};

// Adding an option takes an enumerator, a field in Arguments and an entry here, and the commands
// that accept it must list it. The needsValue texts are used as format strings at run time, so a
// literal brace in one would have to be doubled. An empty --output passes here and is refused
// later, and an empty --channel fails in its check.
const std::array optionSpecs{
    OptionSpec{Option::Output, "--output", "-o", &Arguments::output, nullptr,
               "the output file is given twice", "{} needs a file name"},
    OptionSpec{Option::Hdf5, "--hdf5", "", &Arguments::hdf5, nullptr,
               "the HDF5 file is given twice", "--hdf5 needs a file name", true},
    OptionSpec{Option::Channel, "--channel", "", &Arguments::channelText, nullptr,
               "the channel is given twice", "--channel needs a channel number", false,
               [](const std::string& text) { channelNumber(text); }},
    OptionSpec{Option::Stat, "--stat", "", &Arguments::stat, nullptr,
               "the statistic is given twice", "--stat needs one of min, max, mean, rms, pp"},
    OptionSpec{Option::Status, "--status", "", &Arguments::status, nullptr,
               "the status file is given twice", "--status needs a file name", true},
    OptionSpec{Option::Ring, "--ring", "", &Arguments::ring, nullptr, "the ring is given twice",
               "--ring needs a name", true},
    OptionSpec{Option::Json, "--json", "", nullptr, &Arguments::json},
    OptionSpec{Option::Csv, "--csv", "", nullptr, &Arguments::csv},
};

// Finds the option's entry and looks at the field it points to: a value counts as given even when
// it is empty, a flag when it is true.
bool given(const Arguments& args, Option option) {
    for (const OptionSpec& spec : optionSpecs) {
        if (spec.id == option) {
            return spec.value != nullptr ? (args.*spec.value).has_value() : args.*spec.flag;
        }
    }
    return false;
}

bool anyGiven(const Arguments& args, OptionSet options) {
    return std::any_of(optionSpecs.begin(), optionSpecs.end(), [&](const OptionSpec& spec) {
        return options.has(spec.id) && given(args, spec.id);
    });
}

// Two options that a command does not take together.
struct Exclusion {
    // The order of the two does not matter, as the check asks for both.
    Option first;
    Option second;
    // Empty marks an unused place: a command always has two places for exclusions, and
    // parseArguments() skips those without a message.
    std::string_view message;
};

// What the command reads: one file (`what` names it in the message), or any
// number of files and directories, at least one. `manyWith`: options with
// which it reads many instead of one; `noneGiven` is then the message when
// there is none.
struct Inputs {
    bool many = false;
    std::string_view what = "file";
    OptionSet manyWith{};
    std::string_view noneGiven{};
};

// What -o names: nothing (the command takes none), a file that must be
// given (`placeholder` in the message), or a directory that may be.
struct Output {
    std::string_view placeholder{};
    bool directory = false;
};

// One command of the tool: its usage lines (after "lsf "; a line that
// continues the one before starts with a blank), its paragraph of the help
// text, what it takes, and what runs it.
struct Command {
    std::string_view name;
    std::string_view synopsis;
    std::string_view help;
    // An option missing from this set is reported as unknown for the command, even though the tool
    // knows it.
    OptionSet options;
    Inputs inputs;
    Output output;
    std::array<Exclusion, 2> exclusions;
    // Called only with arguments that parseArguments() has accepted for this command.
    void (*run)(const Arguments&, const Streams&);
};

// The whole file is made in memory and checked before replaceFile() is called, so an exception
// from any earlier step leaves an existing output file as it was.
void build(const Arguments& args, const Streams& streams) {
    refuseOutputOverInput(args.positional[0], *args.output);
    const Description description = loadDescription(args.positional[0]);
    const std::vector<std::uint8_t> bytes = buildFileBytes(description);
    checkLoadable(bytes);
    replaceFile(*args.output, bytes);
    streams.out << fmt::format("wrote {} ({} bytes)\n", *args.output, bytes.size());
}

// Standard output holds the command's result: a write that fails there (a
// full disk behind a redirection) must not end in success.
void finishOutput(std::ostream& out, const char* what) {
    // Buffered text may reach the device only now, so the stream's state says nothing about a full
    // disk before the flush.
    out.flush();
    if (!out) {
        throw ToolError(fmt::format("{} could not be written to standard output", what));
    }
}

void dump(const Arguments& args, const Streams& streams) {
    const Json document = dumpFile(args.positional[0]);
    if (args.json) {
        // With `replace`, bytes that are not valid UTF-8 come out as U+FFFD; the default handler
        // would throw and end the dump with no output.
        streams.out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    } else {
        printDumpText(document, streams.out);
    }
    finishOutput(streams.out, "the dump");
}

// Three forms of one command, told apart by the options: one HDF5 file, a directory of CSV files,
// or one file's CSV on standard output. parseArguments() has already refused --hdf5 together with
// -o or --channel, so the order of the tests decides nothing.
void exportCsv(const Arguments& args, const Streams& streams) {
    if (args.hdf5) {
#ifdef QUELLREC_LSF_HDF5
        exportHdf5ThroughModule(collectMeasurementFiles(args.positional), *args.hdf5, streams.out,
                                streams.err, streams.errIsTerminal);
        return;
#else
        // The option stays in the table in a build without HDF5, so the user learns the reason
        // instead of reading "unknown option".
        throw ToolError("this lsf is built without HDF5 (QUELLREC_HDF5=OFF), so it cannot "
                        "export --hdf5");
#endif
    }
    if (args.output) {
        exportCsvFiles(collectMeasurementFiles(args.positional), *args.output, args.channel,
                       streams.out, streams.err, streams.errIsTerminal);
        return;
    }
    // Without -o and --hdf5 the command takes exactly one file, so positional[0] is the whole
    // input.
    writeCsv(readMeasurements(args.positional[0], args.channel), streams.out);
    finishOutput(streams.out, "the samples");
}

// The picture is complete in memory before the output is replaced, so a file that cannot be read
// or drawn does not cost the user an earlier picture.
void plot(const Arguments& args, const Streams& streams) {
    refuseOutputOverInput(args.positional[0], *args.output);
    const MeasurementFile file = readMeasurements(args.positional[0], args.channel);
    const std::string svg = plotSvg(file, serialFromFileName(file.path));
    replaceFile(*args.output,
                std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
    streams.out << fmt::format("wrote {} ({} bytes)\n", *args.output, svg.size());
}

// Status 1, after the summary, when a file was left out.
void summary(const Arguments& args, const Streams& streams) {
    // Directories are expanded first, because the batch needs the number of files before the work
    // starts.
    const std::vector<std::string> files = collectMeasurementFiles(args.positional);
    FileBatch batch(streams.err, streams.errIsTerminal, files.size());
    const std::vector<FileSummary> rows = summariseFiles(files, batch);
    // --csv and --json cannot both be set here, as the command's entry excludes the pair. The JSON
    // and text forms are handed the skipped files as well; the CSV form gets the rows alone.
    if (args.json) {
        streams.out << summaryJson(rows, batch.skipped())
                           .dump(2, ' ', false, Json::error_handler_t::replace)
                    << '\n';
    } else if (args.csv) {
        writeSummaryCsv(rows, streams.out);
    } else {
        writeSummaryText(rows, batch.skipped(), streams.out);
    }
    finishOutput(streams.out, "the summary");
    batch.finish();
}

void trend(const Arguments& args, const Streams& streams) {
    // Read before any file is touched, so a wrong --stat does not have to wait for a long run to
    // be reported.
    const TrendStat stat = args.stat ? trendStatFrom(*args.stat) : TrendStat::Mean;
    const std::vector<std::string> files = collectMeasurementFiles(args.positional);
    // Each collected file is compared, not just the names on the command line, since the output
    // could be one of the files found in a given directory.
    for (const std::string& input : files) {
        refuseOutputOverInput(input, *args.output);
    }
    FileBatch batch(streams.err, streams.errIsTerminal, files.size());
    const std::vector<FileSummary> rows = summariseFiles(files, batch);
    // Reached when every file was skipped or none was found; leaving here keeps an existing
    // picture from being replaced.
    if (rows.empty()) {
        throw ToolError("no measurement to draw");
    }
    const std::string svg = trendSvg(rows, stat, args.channel);
    replaceFile(*args.output,
                std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
    streams.out << fmt::format("wrote {} ({} measurements, {} bytes)\n", *args.output, rows.size(),
                               svg.size());
    // Comes after the picture is written, as in summary(), so skipped files do not keep the others
    // from being drawn.
    batch.finish();
}

void metrics(const Arguments& args, const Streams& streams) {
    // The status file and the ring's name are handed on as optionals, so the writer can tell "not
    // given" from a value.
    writeRingMetrics(args.positional[0], args.status, args.ring, *args.output, streams.out);
}

// The order here is the order in the help text. An entry is all that dispatch, checking and help
// need for a new command. Empty braces stand for the defaults: for the inputs exactly one "file",
// for the output no -o at all, for the exclusions none. Each line break in a synopsis or help text
// starts a new line of the help.
const std::array commands{
    Command{"build",
            "build DESCRIPTION.json -o FILE",
            R"(makes the settings file FILE from the JSON description
(-o FILE, --output FILE or --output=FILE names the file))",
            {Option::Output},
            {.what = "description file"},
            {.placeholder = "FILE"},
            {},
            build},
    Command{"dump",
            "dump FILE [--json]",
            R"(shows the chunk tree, the settings records with their fields,
the text settings and each channel's measurement of FILE;
--json prints the same as one JSON document)",
            {Option::Json},
            {},
            {},
            {},
            dump},
    Command{"export",
            R"(export FILE [--channel N]
export -o DIRECTORY FILE|DIRECTORY... [--channel N]
export --hdf5 OUT.h5 FILE|DIRECTORY...)",
            R"(writes the measured samples of FILE as CSV to standard output:
the time in seconds from the trigger point, then one column of
values in volts per channel (--channel N: only channel N);
with -o DIRECTORY each file's CSV goes to DIRECTORY/NAME.csv
instead, for any number of files and directories of them;
with --hdf5 OUT.h5 all of them go to one HDF5 file, a group per
measurement (see README.md); files that cannot be exported are
named on standard error and skipped, and the status is then 1)",
            {Option::Output, Option::Hdf5, Option::Channel},
            {.manyWith = {Option::Output, Option::Hdf5},
             .noneGiven = "export needs the files or directories to export (see lsf --help)"},
            {.placeholder = "DIRECTORY", .directory = true},
            {{{Option::Output, Option::Hdf5,
               "export takes either -o DIRECTORY or --hdf5 OUT.h5 (see lsf --help)"},
              {Option::Hdf5, Option::Channel,
               "--channel does not go with --hdf5: the HDF5 file holds every channel (see lsf "
               "--help)"}}},
            exportCsv},
    Command{"plot",
            "plot FILE -o PLOT.svg [--channel N]",
            R"(draws the waveforms of FILE into the SVG picture PLOT.svg
(--channel N: only channel N))",
            {Option::Output, Option::Channel},
            {},
            {.placeholder = "PLOT.svg"},
            {},
            plot},
    Command{"summary",
            "summary FILE|DIRECTORY... [--csv | --json]",
            R"(one line per measurement file (a directory: its *.lsf files),
oldest first: the time, the serial number and per channel the
samples' count, minimum, maximum, mean and RMS in volts; then
the count, the time span and the largest gap; --csv and --json
give the same as data. Files that are no measurement are named
on standard error and make the exit status 1)",
            {Option::Json, Option::Csv},
            {.many = true},
            {},
            {{{Option::Csv, Option::Json, "--csv and --json exclude each other"}}},
            summary},
    Command{"trend",
            R"(trend FILE|DIRECTORY... -o TREND.svg [--channel N]
 [--stat min|max|mean|rms|pp])",
            R"(draws the statistic (--stat, default mean; pp: max - min) of
every measurement over the time of day into TREND.svg, one line
per channel (--channel N: only channel N), with the gaps longer
than 3 times the usual interval shown and listed)",
            {Option::Output, Option::Channel, Option::Stat},
            {.many = true},
            {.placeholder = "TREND.svg"},
            {},
            trend},
    Command{"metrics",
            "metrics DIRECTORY [--status FILE] [--ring NAME] -o FILE.prom",
            R"(writes what a monitoring system follows of the logger's ring
DIRECTORY to FILE.prom in the Prometheus text format, for
node_exporter's textfile collector: the measurement files and
their size, the newest and oldest measurement time from their
names and the space available; with --status the level and
text of the status FILE. --ring NAME labels them (default:
the directory's absolute path). No file of the ring is read)",
            {Option::Output, Option::Status, Option::Ring},
            {.what = "directory"},
            {.placeholder = "FILE.prom"},
            {},
            metrics},
};

// Splits at line breaks and gives at least one line, even for empty text: "a\nb" gives "a" and
// "b", and a break at the very end would add an empty line. The views point into `text`, which has
// to outlive them.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        // On the last line `end` is npos; the length is then larger than what is left, and substr
        // cuts it to the end of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return lines;
        }
        start = end + 1;
    }
}

std::string usageText() {
    std::string text;
    auto out = std::back_inserter(text);
    std::string_view lead = "usage: lsf ";
    for (const Command& command : commands) {
        for (const std::string_view line : linesOf(command.synopsis)) {
            if (line.starts_with(' ')) {
                // Under the first word after the command's name.
                fmt::format_to(out, "{:{}}{}\n", "", 11 + command.name.size(), line);
            } else {
                // The first line carries "usage: lsf "; later ones have "lsf " aligned right in
                // the same 11 columns, so the commands stand under each other.
                fmt::format_to(out, "{:>11}{}\n", lead, line);
                lead = "lsf ";
            }
        }
    }
    fmt::format_to(out, "{:>11}--help\n\n", lead);
    for (const Command& command : commands) {
        std::string_view name = command.name;
        for (const std::string_view line : linesOf(command.help)) {
            // Only the first line of a paragraph shows the name; the others leave its 8 columns
            // blank. A name of 8 or more characters would run into its text.
            fmt::format_to(out, "  {:<8}{}\n", name, line);
            name = "";
        }
    }
    return text;
}

// Matches the whole name, without abbreviations. The pointer leads into the constant table and
// stays valid; null means there is no such command.
const Command* findCommand(std::string_view name) {
    for (const Command& command : commands) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

// Reads the option at args[i] into `parsed`, moving i past its value; false
// when args[i] is none of the options that the command takes.
bool readOption(const Command& command, const std::vector<std::string>& args, std::size_t& i,
                Arguments& parsed) {
    const std::string& arg = args[i];
    for (const OptionSpec& spec : optionSpecs) {
        if (!command.options.has(spec.id)) {
            continue;
        }
        if (spec.flag != nullptr) {
            // A flag matches only as a whole, so "--json=1" is not taken here and ends as an
            // unknown option.
            if (arg == spec.name) {
                parsed.*spec.flag = true;
                return true;
            }
            continue;
        }
        const bool separate =
            arg == spec.name || (!spec.shortName.empty() && arg == spec.shortName);
        // The length is tested first, so the index below is in range. The "=" right after the name
        // keeps "--status=x" from being read as --stat. Only the long name can be joined to its
        // value: "-oFILE" is not recognised.
        const bool joined = arg.size() > spec.name.size() && arg.starts_with(spec.name) &&
                            arg[spec.name.size()] == '=';
        if (!separate && !joined) {
            continue;
        }
        std::optional<std::string>& value = parsed.*spec.value;
        // Tested before the value is read, so a second --output is refused even when it repeats
        // the same name.
        if (value) {
            throw ToolError(std::string(spec.givenTwice));
        }
        // Only the end of the line counts as a missing value. Anything else is taken as it stands,
        // so "-o --json" names a file "--json".
        if (separate && i + 1 == args.size()) {
            throw ToolError(fmt::format(fmt::runtime(spec.needsValue), arg));
        }
        // Moves the caller's index past the value. `arg` still refers to the option itself, so the
        // messages below name the option and not its value. For "--channel=2" the name has 9
        // characters and the value starts at 10.
        value = separate ? args[++i] : arg.substr(spec.name.size() + 1);
        if (spec.refuseEmpty && value->empty()) {
            throw ToolError(fmt::format(fmt::runtime(spec.needsValue), arg));
        }
        // A bad value is reported here, before the arguments after it are looked at.
        if (spec.check != nullptr) {
            spec.check(*value);
        }
        return true;
    }
    return false;
}

// The command line after the command's name, checked against what the
// command takes.
Arguments parseArguments(const Command& command, const std::vector<std::string>& args) {
    Arguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (readOption(command, args, i, parsed)) {
            continue;
        }
        // A lone "-" and an empty argument count as positional. There is no "--" that ends the
        // options, so a file whose name starts with a dash has to be written as "./-name".
        if (args[i].size() > 1 && args[i].front() == '-') {
            throw ToolError(
                fmt::format("unknown option '{}' for {} (see lsf --help)", args[i], command.name));
        }
        parsed.positional.push_back(args[i]);
    }
    // The checks from here on look at the whole line, so the order of the arguments does not
    // matter. The first that fails gives the message: exclusions come before the number of inputs,
    // and that before a missing output.
    for (const Exclusion& exclusion : command.exclusions) {
        if (!exclusion.message.empty() && given(parsed, exclusion.first) &&
            given(parsed, exclusion.second)) {
            throw ToolError(std::string(exclusion.message));
        }
    }
    const Output& output = command.output;
    if (output.directory && parsed.output && parsed.output->empty()) {
        throw ToolError("-o needs a directory name");
    }
    const Inputs& inputs = command.inputs;
    // Only export depends on its options here: "export a b" is refused as it takes one file, while
    // "export -o out a b" may have any number from one up.
    const bool many = inputs.many || anyGiven(parsed, inputs.manyWith);
    if (many && parsed.positional.empty()) {
        throw ToolError(inputs.noneGiven.empty()
                            ? fmt::format("{} takes one or more files or directories (see lsf "
                                          "--help)",
                                          command.name)
                            : std::string(inputs.noneGiven));
    }
    if (!many && parsed.positional.size() != 1) {
        throw ToolError(fmt::format("{} takes one {} (see lsf --help)", command.name, inputs.what));
    }
    // Applies to commands whose output is a file, where -o must be present and not empty. An empty
    // placeholder means the command has no -o, and export may go without its directory.
    if (!output.directory && !output.placeholder.empty() &&
        (!parsed.output || parsed.output->empty())) {
        throw ToolError(fmt::format("{} needs the output file: -o {} (see lsf --help)",
                                    command.name, output.placeholder));
    }
    if (parsed.channelText) {
        // The text passed the same function when the option was read, so this cannot fail; the
        // check there sees only the text and has nowhere to store the number.
        parsed.channel = channelNumber(*parsed.channelText);
    }
    return parsed;
}

// Keeps an error to a single line, as messages may carry line breaks from a library or a file
// name. Each break becomes one blank, and an empty message gets a text of its own.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text.empty() ? "unexpected failure" : text;
}

} // namespace

// No exception leaves this function by way of a command: each ends as one line on `err` and status
// 1, which callers in the same process, such as the benchmarks, turn back into an exception.
int runLsfTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               bool errIsTerminal) {
    try {
        // Drops the program's name. With argc 0 the range is empty rather than reversed, and the
        // line is then treated as having no command.
        const std::vector<std::string> all(argv + 1, argv + std::max(argc, 1));
        const auto isHelp = [](const std::string& a) { return a == "--help" || a == "-h"; };
        // --help and -h win wherever they stand, even in the place of an option's value: "plot
        // a.lsf -o --help" prints the help. The bare word "help" counts only when it is alone, so
        // a file of that name can still be an argument.
        if (std::any_of(all.begin(), all.end(), isHelp) || (all.size() == 1 && all[0] == "help")) {
            out << usageText();
            return 0;
        }
        if (all.empty()) {
            throw ToolError("no command given (see lsf --help)");
        }
        const Command* command = findCommand(all[0]);
        if (command == nullptr) {
            throw ToolError(fmt::format("unknown command '{}' (see lsf --help)", all[0]));
        }
        // The arguments are parsed and checked in full before the command's function starts, so a
        // faulty command line has no effect on any file.
        command->run(parseArguments(*command, {all.begin() + 1, all.end()}),
                     Streams{out, err, errIsTerminal});
        out.flush();
        return 0;
    } catch (const std::exception& e) {
        err << "lsf: " << oneLine(e.what()) << '\n';
    } catch (...) {
        // For anything thrown that is not a std::exception and so has no message to show.
        err << "lsf: unexpected failure\n";
    }
    return 1;
}

} // namespace quellrec::tools::lsf
