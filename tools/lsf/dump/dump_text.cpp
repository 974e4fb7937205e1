/*
 * Prints the JSON document of a dump as indented lines, in the order file, chunk tree,
 * oscilloscope, generator. Each helper gets one node of the document and writes it straight to the
 * stream, without changing the node. A const Json must not be indexed with a key it lacks, so
 * optional members are tested with contains() and members that may be null with is_null(). A
 * change to the keys that dumpFile writes therefore has to be matched here.
 */
#include "tools/lsf/dump/dump_text.h"

#include <fmt/format.h>
#include <sstream>
#include <string>

namespace quellrec::tools::lsf {

namespace {

// How many waveform samples the text shows; --json has them all.
constexpr std::size_t samplesShown = 16;

// Strings come out bare, without JSON quotes or escapes; anything else becomes compact JSON on one
// line, so 5 gives "5" and null gives "null". The replace handler keeps invalid UTF-8 nested in
// such a value from throwing.
std::string text(const Json& value) {
    return value.is_string() ? value.get<std::string>()
                             : value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Two spaces per level, so depth 2 indents by four. The depth must not be negative, since the cast
// would turn it into a huge length.
void line(std::ostream& out, int depth, const std::string& content) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << content << '\n';
}

void printTree(std::ostream& out, const Json& node, int depth) {
    // Only lists carry "group", so its presence decides the form. Nested lists are printed with
    // the word RIFF too, and a list shows its group where a plain chunk shows its id.
    if (node.contains("group")) {
        line(out, depth,
             fmt::format("RIFF \"{}\" {} bytes", text(node["group"]), text(node["size"])));
        for (const Json& child : node["children"]) {
            printTree(out, child, depth + 1);
        }
    } else {
        line(out, depth, fmt::format("\"{}\" {} bytes", text(node["id"]), text(node["size"])));
    }
}

void printRecord(std::ostream& out, const Json& fields, const std::string& title, int depth) {
    if (fields.empty()) {
        line(out, depth, title + ": no fields");
        return;
    }
    line(out, depth, title + ":");
    for (const Json& f : fields) {
        std::string value = text(f["value"]);
        if (f.contains("unit")) {
            value += " " + text(f["unit"]);
        }
        // The widths are minimums that align the columns: number 3 is padded to " 3", and a name
        // longer than 24 characters is printed whole. A field without a known name shows "?", and
        // the raw value still lets the reader identify it.
        line(out, depth + 1,
             fmt::format("{:>2} {:<24} = {} (raw {})", text(f["number"]),
                         f["name"].is_null() ? "?" : text(f["name"]), value, text(f["raw"])));
    }
}

// `ids` is the common start of both chunk ids: "SA" gives the titles "SACU" and "SANE".
void printPair(std::ostream& out, const Json& pair, const std::string& what, const std::string& ids,
               int depth) {
    printRecord(out, pair["current"], fmt::format("{} current (\"{}CU\")", what, ids), depth);
    printRecord(out, pair["next"], fmt::format("{} next (\"{}NE\")", what, ids), depth);
}

void printTriggerInputs(std::ostream& out, const Json& inputs, int depth) {
    for (const Json& input : inputs) {
        line(out, depth, fmt::format("trigger input {}", text(input["id"])));
        printPair(out, input["trigger"], "trigger", "TR", depth + 1);
    }
}

void printMeasurement(std::ostream& out, const Json& m, int depth) {
    if (m.is_null()) {
        line(out, depth, "measurement: none");
        return;
    }
    line(out, depth, "measurement:");
    // Prints nothing for a missing key, because each measurement chunk may be absent on its own.
    const auto show = [&](const char* key, const std::string& label, const std::string& unit) {
        if (m.contains(key)) {
            line(out, depth + 1, fmt::format("{}: {}{}", label, text(m[key]), unit));
        }
    };
    show("time", "time", "");
    show("sample_rate", "sample rate", " Hz");
    show("resolution", "resolution", " bits");
    show("sample_count", "sample count", "");
    // One test covers the type, its name and the three raw levels, since measurementJson sets them
    // together from a single chunk. The name alone can be null, for a code not in the table of
    // sample types.
    if (m.contains("type_code")) {
        const std::string name = m["sample_type"].is_null() ? "unknown" : text(m["sample_type"]);
        line(out, depth + 1,
             fmt::format("sample type: {} ({}), raw min {}, zero {}, max {}", text(m["type_code"]),
                         name, text(m["raw_min"]), text(m["raw_zero"]), text(m["raw_max"])));
    }
    // The logger writes 0x2005 into every "DATY", whatever the samples are.
    show("data_type", "\"DATY\" word", " (a fixed mark, not the sample type)");
    if (m.contains("bounds")) {
        line(out, depth + 1,
             fmt::format("bounds: {} V to {} V", text(m["bounds"][0]), text(m["bounds"][1])));
    }
    show("pre_trigger_samples", "pre-trigger samples", "");
    show("data_bytes", "data", " bytes");
}

void printScope(std::ostream& out, const Json& scope) {
    line(out, 0, "oscilloscope (\"INST\"):");
    if (scope.contains("time")) {
        line(out, 1, "time: " + text(scope["time"]));
    }
    printPair(out, scope["sampler"], "sampler", "SA", 1);
    printPair(out, scope["trigger"], "trigger", "TR", 1);
    for (const Json& channel : scope["channels"]) {
        line(out, 1, fmt::format("channel {} (\"SRC \"):", text(channel["number"])));
        printPair(out, channel["sampler"], "sampler", "SA", 2);
        printPair(out, channel["trigger"], "trigger", "TR", 2);
        printMeasurement(out, channel["measurement"], 2);
    }
    printTriggerInputs(out, scope["trigger_inputs"], 1);
}

void printWaveform(std::ostream& out, const Json& waveform) {
    if (waveform.is_null()) {
        line(out, 1, "waveform: none");
        return;
    }
    const std::string name =
        waveform["sample_type"].is_null() ? "no sample type" : text(waveform["sample_type"]);
    // Samples are left out of the document when the type code is 0 or unknown, as the bytes cannot
    // be decoded then; the byte count is all there is to show.
    if (!waveform.contains("samples")) {
        line(out, 1,
             fmt::format("waveform: type {} ({}), {} bytes", text(waveform["type_code"]), name,
                         text(waveform["data_bytes"])));
        return;
    }
    const Json& samples = waveform["samples"];
    line(out, 1,
         fmt::format("waveform: type {} ({}), {} samples, {} bytes", text(waveform["type_code"]),
                     name, samples.size(), text(waveform["data_bytes"])));
    // Without this return an empty record would end in a line of nothing but indentation.
    if (samples.empty()) {
        return;
    }
    std::string shown;
    // Of 20 samples the first 16 are shown, followed by ", ..."; exactly 16 are shown without the
    // dots.
    for (std::size_t i = 0; i < samples.size() && i < samplesShown; ++i) {
        shown += (i == 0 ? "" : ", ") + text(samples[i]);
    }
    if (samples.size() > samplesShown) {
        shown += ", ...";
    }
    line(out, 2, shown);
}

void printGenerator(std::ostream& out, const Json& generator) {
    line(out, 0, "generator (\"AWG \"):");
    printRecord(out, generator["settings"], "settings (\"FGCU\")", 1);
    const std::string settingsText = text(generator["text_settings"]);
    if (settingsText.empty()) {
        line(out, 1, "text settings (\"INIS\"): empty");
    } else {
        line(out, 1, "text settings (\"INIS\"):");
        std::istringstream lines(settingsText);
        // getline drops the line ends: "a\nb" and "a\nb\n" both give two lines. The "| " in front
        // keeps blank lines and leading spaces of the settings visible.
        for (std::string l; std::getline(lines, l);) {
            line(out, 2, "| " + l);
        }
    }
    printWaveform(out, generator["waveform"]);
    printTriggerInputs(out, generator["trigger_inputs"], 1);
    for (const Json& output : generator["trigger_outputs"]) {
        line(out, 1,
             fmt::format("trigger output {}: {}, event {}", text(output["id"]),
                         output["enabled"].get<bool>() ? "enabled" : "disabled",
                         text(output["event"])));
    }
}

} // namespace

void printDumpText(const Json& document, std::ostream& out) {
    line(out, 0, fmt::format("file {}, {} bytes", text(document["file"]), text(document["size"])));
    line(out, 0, "");
    line(out, 0, "chunk tree:");
    printTree(out, document["tree"], 1);
    line(out, 0, "");
    // The key is present in either case; null stands for a file without this section.
    if (document["oscilloscope"].is_null()) {
        line(out, 0, "oscilloscope: none");
    } else {
        printScope(out, document["oscilloscope"]);
    }
    line(out, 0, "");
    if (document["generator"].is_null()) {
        line(out, 0, "generator: none");
    } else {
        printGenerator(out, document["generator"]);
    }
}

} // namespace quellrec::tools::lsf
