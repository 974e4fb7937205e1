#include "tools/lsf/cli.h"

#include "tools/lsf/build/description.h"
#include "tools/lsf/build/file_build.h"
#include "tools/lsf/dump/dump_text.h"
#include "tools/lsf/dump/file_dump.h"
#include "tools/lsf/export/csv_export.h"
#include "tools/lsf/files/file_io.h"
#include "tools/lsf/files/measurement.h"
#include "tools/lsf/plot/svg_plot.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

namespace {

constexpr const char* usage = R"(usage: lsf build DESCRIPTION.json -o FILE
       lsf dump FILE [--json]
       lsf export FILE [--channel N]
       lsf plot FILE -o PLOT.svg [--channel N]
       lsf --help

  build   makes the settings file FILE from the JSON description
          (-o FILE, --output FILE or --output=FILE names the file)
  dump    shows the chunk tree, the settings records with their fields,
          the text settings and each channel's measurement of FILE;
          --json prints the same as one JSON document
  export  writes the measured samples of FILE as CSV to standard output:
          the time in seconds from the trigger point, then one column of
          values in volts per channel (--channel N: only channel N)
  plot    draws the waveforms of FILE into the SVG picture PLOT.svg
          (--channel N: only channel N)
)";

struct Arguments {
    std::vector<std::string> positional;
    std::optional<std::string> output;
    std::optional<std::uint32_t> channel;
    bool json = false;
};

std::uint32_t channelNumber(const std::string& text) {
    std::uint32_t number = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (failure != std::errc() || end != text.data() + text.size() || number == 0) {
        throw ToolError(fmt::format("--channel needs a channel number, not '{}'", text));
    }
    return number;
}

Arguments parseArguments(const std::string& command, const std::vector<std::string>& args) {
    Arguments parsed;
    const bool isBuild = command == "build";
    const bool takesOutput = isBuild || command == "plot";
    const bool takesChannel = command == "export" || command == "plot";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (takesOutput && (arg == "-o" || arg == "--output")) {
            if (i + 1 == args.size()) {
                throw ToolError(fmt::format("{} needs a file name", arg));
            }
            if (parsed.output) {
                throw ToolError("the output file is given twice");
            }
            parsed.output = args[++i];
        } else if (takesOutput && arg.starts_with("--output=")) {
            if (parsed.output) {
                throw ToolError("the output file is given twice");
            }
            parsed.output = arg.substr(9);
        } else if (command == "dump" && arg == "--json") {
            parsed.json = true;
        } else if (takesChannel && (arg == "--channel" || arg.starts_with("--channel="))) {
            if (parsed.channel) {
                throw ToolError("the channel is given twice");
            }
            if (arg == "--channel" && i + 1 == args.size()) {
                throw ToolError("--channel needs a channel number");
            }
            parsed.channel = channelNumber(arg == "--channel" ? args[++i] : arg.substr(10));
        } else if (arg.size() > 1 && arg.front() == '-') {
            throw ToolError(
                fmt::format("unknown option '{}' for {} (see lsf --help)", arg, command));
        } else {
            parsed.positional.push_back(arg);
        }
    }
    if (parsed.positional.size() != 1) {
        throw ToolError(fmt::format("{} takes one {} (see lsf --help)", command,
                                    isBuild ? "description file" : "file"));
    }
    if (takesOutput && (!parsed.output || parsed.output->empty())) {
        throw ToolError(fmt::format("{} needs the output file: -o {} (see lsf --help)", command,
                                    isBuild ? "FILE" : "PLOT.svg"));
    }
    return parsed;
}

void build(const Arguments& args, std::ostream& out) {
    refuseOutputOverInput(args.positional[0], *args.output);
    const Description description = loadDescription(args.positional[0]);
    const std::vector<std::uint8_t> bytes = buildFileBytes(description);
    checkLoadable(bytes);
    replaceFile(*args.output, bytes);
    out << fmt::format("wrote {} ({} bytes)\n", *args.output, bytes.size());
}

// Standard output holds the command's result: a write that fails there (a
// full disk behind a redirection) must not end in success.
void finishOutput(std::ostream& out, const char* what) {
    out.flush();
    if (!out) {
        throw ToolError(fmt::format("{} could not be written to standard output", what));
    }
}

void dump(const Arguments& args, std::ostream& out) {
    const Json document = dumpFile(args.positional[0]);
    if (args.json) {
        out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    } else {
        printDumpText(document, out);
    }
    finishOutput(out, "the dump");
}

void exportCsv(const Arguments& args, std::ostream& out) {
    writeCsv(readMeasurements(args.positional[0], args.channel), out);
    finishOutput(out, "the samples");
}

void plot(const Arguments& args, std::ostream& out) {
    refuseOutputOverInput(args.positional[0], *args.output);
    const MeasurementFile file = readMeasurements(args.positional[0], args.channel);
    const std::string svg = plotSvg(file, serialFromFileName(file.path));
    replaceFile(*args.output,
                std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
    out << fmt::format("wrote {} ({} bytes)\n", *args.output, svg.size());
}

// Messages stay on one line.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text.empty() ? "unexpected failure" : text;
}

} // namespace

int runLsfTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        const std::vector<std::string> all(argv + 1, argv + std::max(argc, 1));
        const auto isHelp = [](const std::string& a) { return a == "--help" || a == "-h"; };
        if (std::any_of(all.begin(), all.end(), isHelp) || (all.size() == 1 && all[0] == "help")) {
            out << usage;
            return 0;
        }
        if (all.empty()) {
            throw ToolError("no command given (see lsf --help)");
        }
        const std::string& command = all[0];
        if (command != "build" && command != "dump" && command != "export" && command != "plot") {
            throw ToolError(fmt::format("unknown command '{}' (see lsf --help)", command));
        }
        const Arguments args = parseArguments(command, {all.begin() + 1, all.end()});
        if (command == "build") {
            build(args, out);
        } else if (command == "dump") {
            dump(args, out);
        } else if (command == "export") {
            exportCsv(args, out);
        } else {
            plot(args, out);
        }
        out.flush();
        return 0;
    } catch (const std::exception& e) {
        err << "lsf: " << oneLine(e.what()) << '\n';
    } catch (...) {
        err << "lsf: unexpected failure\n";
    }
    return 1;
}

} // namespace quellrec::tools::lsf
