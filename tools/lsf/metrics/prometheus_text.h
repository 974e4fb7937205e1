#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quellrec::tools::lsf {

// A label of a sample: name="value".
struct Label {
    std::string_view name;
    std::string_view value;
};

// A label value as the text format writes it: backslash, double quote and
// line feed escaped with a backslash (\\, \", \n), everything else as it is.
std::string escapedLabelValue(std::string_view value);

// Prometheus's text exposition format (0.0.4), as node_exporter's textfile
// collector reads it: each metric family's HELP and TYPE lines, then its
// samples, one a line.
class PrometheusText {
public:
    // Starts a family; `help` is one line of plain text.
    void family(std::string_view name, std::string_view help, std::string_view type = "gauge");
    void sample(std::string_view name, std::initializer_list<Label> labels, std::string_view value);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Nanoseconds as seconds in decimal, exactly: "1767157200.000000001".
std::string secondsText(std::int64_t nanoseconds);

} // namespace quellrec::tools::lsf
