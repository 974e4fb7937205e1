// The test's reading of the Prometheus text format: it is the measure of what node_exporter
// serves, so it must unescape exactly and refuse what is not the format rather than skip it.

#include "tests/supervision/support/exposition.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

using namespace quellrec::supervision;

namespace {

TEST(Exposition, ReadsSamplesWithUnescapedLabelsAndTypes) {
    const Exposition seen = parseExposition(
        "# HELP a_total Said once.\n"
        "# TYPE a_total gauge\n"
        "a_total{ring=\"/srv/data\",text=\"say \\\"hi\\\"\\nC:\\\\x\"} 1.7986968005e+09\n"
        "# a free comment\n"
        "\n"
        "b 42 1700000000000\n"
        "b{ring=\"two\",} -Inf\n");
    ASSERT_EQ(seen.samples.size(), 3u);
    EXPECT_EQ(seen.types.at("a_total"), "gauge");
    const Sample& a = seen.samples[0];
    EXPECT_EQ(a.name, "a_total");
    EXPECT_EQ(a.labels, (Labels{{"ring", "/srv/data"}, {"text", "say \"hi\"\nC:\\x"}}));
    EXPECT_EQ(a.valueText, "1.7986968005e+09");
    EXPECT_DOUBLE_EQ(a.value, 1798696800.5);
    EXPECT_EQ(seen.value("b", {{"ring", "two"}}), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(seen.matching("b").size(), 2u);
    EXPECT_THROW(seen.value("b"), std::runtime_error);
    EXPECT_FALSE(seen.value("c"));
}

TEST(Exposition, RefusesWhatIsNotTheFormat) {
    const char* const broken[] = {
        "a 1",                          // no line feed at the end
        "a\n",                          // no value
        "a 1x\n",                       // no number
        "a{ring=\"x} 1\n",              // unterminated label value
        "a{ring=\"\\t\"} 1\n",          // an escape the format does not have
        "a{ring=\"x\" text=\"y\"} 1\n", // no comma between labels
        "a{ring=\"x\",ring=\"y\"} 1\n", // a label twice
        "a 1 2 3\n",                    // text after the timestamp
        "# TYPE a gauge\n# TYPE a gauge\n",
        "1a 1\n",
    };
    for (const char* text : broken) {
        EXPECT_THROW(parseExposition(text), std::runtime_error) << text;
    }
}

} // namespace
