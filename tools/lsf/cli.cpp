#include "tools/lsf/cli.h"

#include "tools/lsf/description.h"
#include "tools/lsf/dump_text.h"
#include "tools/lsf/file_build.h"
#include "tools/lsf/file_dump.h"
#include "tools/lsf/file_io.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* usage = R"(usage: lsf build DESCRIPTION.json -o FILE
       lsf dump FILE [--json]
       lsf --help

  build   makes the settings file FILE from the JSON description
          (-o FILE, --output FILE or --output=FILE names the file)
  dump    shows the chunk tree, the settings records with their fields,
          the text settings and each channel's measurement of FILE;
          --json prints the same as one JSON document
)";

struct Arguments {
    std::vector<std::string> positional;
    std::optional<std::string> output;
    bool json = false;
};

Arguments parseArguments(const std::string& command, const std::vector<std::string>& args) {
    Arguments parsed;
    const bool isBuild = command == "build";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (isBuild && (arg == "-o" || arg == "--output")) {
            if (i + 1 == args.size()) {
                throw ToolError(fmt::format("{} needs a file name", arg));
            }
            if (parsed.output) {
                throw ToolError("the output file is given twice");
            }
            parsed.output = args[++i];
        } else if (isBuild && arg.starts_with("--output=")) {
            if (parsed.output) {
                throw ToolError("the output file is given twice");
            }
            parsed.output = arg.substr(9);
        } else if (!isBuild && arg == "--json") {
            parsed.json = true;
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
    if (isBuild && (!parsed.output || parsed.output->empty())) {
        throw ToolError("build needs the output file: -o FILE (see lsf --help)");
    }
    return parsed;
}

void build(const Arguments& args, std::ostream& out) {
    const Description description = loadDescription(args.positional[0]);
    const std::vector<std::uint8_t> bytes = buildFileBytes(description);
    checkLoadable(bytes);
    replaceFile(*args.output, bytes);
    out << fmt::format("wrote {} ({} bytes)\n", *args.output, bytes.size());
}

void dump(const Arguments& args, std::ostream& out) {
    const Json document = dumpFile(args.positional[0]);
    if (args.json) {
        out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    } else {
        printDumpText(document, out);
    }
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
        if (command != "build" && command != "dump") {
            throw ToolError(fmt::format("unknown command '{}' (see lsf --help)", command));
        }
        const Arguments args = parseArguments(command, {all.begin() + 1, all.end()});
        if (command == "build") {
            build(args, out);
        } else {
            dump(args, out);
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
