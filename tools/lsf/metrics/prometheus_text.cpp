/*
 * Builds metrics text by appending to one string, so the order of calls is the order of the
 * output: family has to come before the samples that belong to it. Label values are escaped on the
 * way in, while names, help texts and sample values are written as given.
 */
#include "tools/lsf/metrics/prometheus_text.h"

#include <fmt/format.h>

namespace quellrec::tools::lsf {

std::string escapedLabelValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

void PrometheusText::family(std::string_view name, std::string_view help, std::string_view type) {
    fmt::format_to(std::back_inserter(text_), "# HELP {} {}\n# TYPE {} {}\n", name, help, name,
                   type);
}

void PrometheusText::sample(std::string_view name, std::initializer_list<Label> labels,
                            std::string_view value) {
    auto out = std::back_inserter(text_);
    fmt::format_to(out, "{}", name);
    const char* separator = "{";
    // The separator opens the brace before the first label and is a comma afterwards; without
    // labels neither brace is written, leaving "name value".
    for (const Label& label : labels) {
        fmt::format_to(out, "{}{}=\"{}\"", separator, label.name, escapedLabelValue(label.value));
        separator = ",";
    }
    fmt::format_to(out, "{} {}\n", labels.size() == 0 ? "" : "}", value);
}

std::string secondsText(std::int64_t nanoseconds) {
    // As unsigned, so that the lowest count has a magnitude too.
    const bool negative = nanoseconds < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(nanoseconds)
                                             : static_cast<std::uint64_t>(nanoseconds);
    // The sign is written apart from the whole seconds, so it survives when they are 0: -500000000
    // gives "-0.500000000". The nine-digit padding keeps 1 ns as "0.000000001".
    return fmt::format("{}{}.{:09}", negative ? "-" : "", magnitude / 1'000'000'000U,
                       magnitude % 1'000'000'000U);
}

} // namespace quellrec::tools::lsf
