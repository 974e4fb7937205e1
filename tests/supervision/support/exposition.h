#pragma once

// The Prometheus text format (0.0.4) as a scraper reads it: each sample's metric name, labels
// (unescaped) and value, and each family's TYPE. Strict: a line that is none of a comment, a
// HELP or TYPE line or a sample is an error, so an exporter's malformed output fails the test
// instead of being skipped.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellrec::supervision {

using Labels = std::map<std::string, std::string>;

struct Sample {
    std::string name;
    Labels labels;
    // The value as written ("1.7986968005e+09"), and as a number.
    std::string valueText;
    double value = 0;
};

struct Exposition {
    std::vector<Sample> samples;
    // Family name to its TYPE ("gauge", "untyped", ...).
    std::map<std::string, std::string> types;

    // The samples of `name` whose labels include every pair of `labels`.
    std::vector<const Sample*> matching(std::string_view name, const Labels& labels = {}) const;
    // The value of the one sample that matches; none when no sample does. std::runtime_error
    // when several do.
    std::optional<double> value(std::string_view name, const Labels& labels = {}) const;
};

// std::runtime_error naming the line for anything that is not of the format.
Exposition parseExposition(std::string_view text);

} // namespace quellrec::supervision
