#include "tools/lsf/cli.h"

#include "tools/lsf/build/description.h"
#include "tools/lsf/build/file_build.h"
#include "tools/lsf/dump/dump_text.h"
#include "tools/lsf/dump/file_dump.h"
#include "tools/lsf/export/csv_export.h"
#include "tools/lsf/export/csv_files.h"
#include "tools/lsf/files/file_batch.h"
#include "tools/lsf/files/file_io.h"
#include "tools/lsf/files/measurement.h"
#include "tools/lsf/files/measurement_files.h"
#ifdef QUELLREC_LSF_HDF5
#include "tools/lsf/hdf5/hdf5_export.h"
#endif
#include "tools/lsf/plot/svg_plot.h"
#include "tools/lsf/summary/summary.h"
#include "tools/lsf/tool_error.h"
#include "tools/lsf/trend/trend_svg.h"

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
       lsf export -o DIRECTORY FILE|DIRECTORY... [--channel N]
       lsf export --hdf5 OUT.h5 FILE|DIRECTORY...
       lsf plot FILE -o PLOT.svg [--channel N]
       lsf summary FILE|DIRECTORY... [--csv | --json]
       lsf trend FILE|DIRECTORY... -o TREND.svg [--channel N]
                 [--stat min|max|mean|rms|pp]
       lsf --help

  build   makes the settings file FILE from the JSON description
          (-o FILE, --output FILE or --output=FILE names the file)
  dump    shows the chunk tree, the settings records with their fields,
          the text settings and each channel's measurement of FILE;
          --json prints the same as one JSON document
  export  writes the measured samples of FILE as CSV to standard output:
          the time in seconds from the trigger point, then one column of
          values in volts per channel (--channel N: only channel N);
          with -o DIRECTORY each file's CSV goes to DIRECTORY/NAME.csv
          instead, for any number of files and directories of them;
          with --hdf5 OUT.h5 all of them go to one HDF5 file, a group per
          measurement (see README.md); files that cannot be exported are
          named on standard error and skipped, and the status is then 1
  plot    draws the waveforms of FILE into the SVG picture PLOT.svg
          (--channel N: only channel N)
  summary one line per measurement file (a directory: its *.lsf files),
          oldest first: the time, the serial number and per channel the
          samples' count, minimum, maximum, mean and RMS in volts; then
          the count, the time span and the largest gap; --csv and --json
          give the same as data. Files that are no measurement are named
          on standard error and make the exit status 1
  trend   draws the statistic (--stat, default mean; pp: max - min) of
          every measurement over the time of day into TREND.svg, one line
          per channel (--channel N: only channel N), with the gaps longer
          than 3 times the usual interval shown and listed
)";

struct Arguments {
    std::vector<std::string> positional;
    std::optional<std::string> output;
    std::optional<std::string> hdf5;
    std::optional<std::uint32_t> channel;
    bool json = false;
    bool csv = false;
    std::optional<std::string> stat;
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
    const bool isExport = command == "export";
    const bool manyFiles = command == "summary" || command == "trend";
    const bool takesOutput = isBuild || isExport || command == "plot" || command == "trend";
    const bool takesChannel = isExport || command == "plot" || command == "trend";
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
        } else if (isExport && (arg == "--hdf5" || arg.starts_with("--hdf5="))) {
            if (parsed.hdf5) {
                throw ToolError("the HDF5 file is given twice");
            }
            if (arg == "--hdf5" && i + 1 == args.size()) {
                throw ToolError("--hdf5 needs a file name");
            }
            parsed.hdf5 = arg == "--hdf5" ? args[++i] : arg.substr(7);
            if (parsed.hdf5->empty()) {
                throw ToolError("--hdf5 needs a file name");
            }
        } else if ((command == "dump" || command == "summary") && arg == "--json") {
            parsed.json = true;
        } else if (command == "summary" && arg == "--csv") {
            parsed.csv = true;
        } else if (command == "trend" && (arg == "--stat" || arg.starts_with("--stat="))) {
            if (parsed.stat) {
                throw ToolError("the statistic is given twice");
            }
            if (arg == "--stat" && i + 1 == args.size()) {
                throw ToolError("--stat needs one of min, max, mean, rms, pp");
            }
            parsed.stat = arg == "--stat" ? args[++i] : arg.substr(7);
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
    if (isExport && (parsed.output || parsed.hdf5)) {
        if (parsed.output && parsed.hdf5) {
            throw ToolError("export takes either -o DIRECTORY or --hdf5 OUT.h5 (see lsf --help)");
        }
        if (parsed.hdf5 && parsed.channel) {
            throw ToolError("--channel does not go with --hdf5: the HDF5 file holds every "
                            "channel (see lsf --help)");
        }
        if (parsed.output && parsed.output->empty()) {
            throw ToolError("-o needs a directory name");
        }
        if (parsed.positional.empty()) {
            throw ToolError("export needs the files or directories to export (see lsf --help)");
        }
        return parsed;
    }
    if (manyFiles && parsed.positional.empty()) {
        throw ToolError(
            fmt::format("{} takes one or more files or directories (see lsf --help)", command));
    }
    if (parsed.csv && parsed.json) {
        throw ToolError("--csv and --json exclude each other");
    }
    if (!manyFiles && parsed.positional.size() != 1) {
        throw ToolError(fmt::format("{} takes one {} (see lsf --help)", command,
                                    isBuild ? "description file" : "file"));
    }
    if (takesOutput && !isExport && (!parsed.output || parsed.output->empty())) {
        throw ToolError(fmt::format("{} needs the output file: -o {} (see lsf --help)", command,
                                    isBuild             ? "FILE"
                                    : command == "plot" ? "PLOT.svg"
                                                        : "TREND.svg"));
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

void exportCsv(const Arguments& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    if (args.hdf5) {
#ifdef QUELLREC_LSF_HDF5
        exportHdf5(collectMeasurementFiles(args.positional), *args.hdf5, out, err, errIsTerminal);
        return;
#else
        throw ToolError("this lsf is built without HDF5 (QUELLREC_HDF5=OFF), so it cannot "
                        "export --hdf5");
#endif
    }
    if (args.output) {
        exportCsvFiles(collectMeasurementFiles(args.positional), *args.output, args.channel, out,
                       err, errIsTerminal);
        return;
    }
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

// Status 1, after the summary, when a file was left out.
void summary(const Arguments& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    const std::vector<std::string> files = collectMeasurementFiles(args.positional);
    FileBatch batch(err, errIsTerminal, files.size());
    const std::vector<FileSummary> rows = summariseFiles(files, batch);
    if (args.json) {
        out << summaryJson(rows, batch.skipped())
                   .dump(2, ' ', false, Json::error_handler_t::replace)
            << '\n';
    } else if (args.csv) {
        writeSummaryCsv(rows, out);
    } else {
        writeSummaryText(rows, batch.skipped(), out);
    }
    finishOutput(out, "the summary");
    batch.finish();
}

void trend(const Arguments& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    const TrendStat stat = args.stat ? trendStatFrom(*args.stat) : TrendStat::Mean;
    const std::vector<std::string> files = collectMeasurementFiles(args.positional);
    for (const std::string& input : files) {
        refuseOutputOverInput(input, *args.output);
    }
    FileBatch batch(err, errIsTerminal, files.size());
    const std::vector<FileSummary> rows = summariseFiles(files, batch);
    if (rows.empty()) {
        throw ToolError("no measurement to draw");
    }
    const std::string svg = trendSvg(rows, stat, args.channel);
    replaceFile(*args.output,
                std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
    out << fmt::format("wrote {} ({} measurements, {} bytes)\n", *args.output, rows.size(),
                       svg.size());
    batch.finish();
}

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text.empty() ? "unexpected failure" : text;
}

} // namespace

int runLsfTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               bool errIsTerminal) {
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
        if (command != "build" && command != "dump" && command != "export" && command != "plot" &&
            command != "summary" && command != "trend") {
            throw ToolError(fmt::format("unknown command '{}' (see lsf --help)", command));
        }
        const Arguments args = parseArguments(command, {all.begin() + 1, all.end()});
        if (command == "summary") {
            summary(args, out, err, errIsTerminal);
        } else if (command == "trend") {
            trend(args, out, err, errIsTerminal);
        } else if (command == "build") {
            build(args, out);
        } else if (command == "dump") {
            dump(args, out);
        } else if (command == "export") {
            exportCsv(args, out, err, errIsTerminal);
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
