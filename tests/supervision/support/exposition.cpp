/*
 * Turns the text of a metrics scrape into an Exposition and answers lookups in it.
 * parseExposition() cuts the text into lines and gives each one a LineReader, whose calls share
 * one cursor and so must come in the order of the format: name, labels, blank, value, then perhaps
 * a blank and a timestamp. Lines that start with '#' go to readComment(), which records nothing
 * but types. The first malformed line throws, so a caller gets a whole Exposition or none.
 */
#include "tests/supervision/support/exposition.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace quellrec::supervision {

namespace {

// The casts matter: std::isalpha and std::isdigit are undefined for negative values other than
// EOF, which a plain char may hold for bytes above 127. A digit is refused only in first place:
// "a1" is a name, "1a" is not.
bool isNameCharacter(char c, bool first) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':' ||
           (!first && std::isdigit(static_cast<unsigned char>(c)));
}

// Reads one line of the format, left to right.
class LineReader {
public:
    // The line is viewed, not copied, so its text must outlive the reader; name(), labels() and
    // word() return copies.
    LineReader(std::string_view line, std::size_t number) : line_(line), number_(number) {}

    std::string name() {
        const std::size_t start = at_;
        while (at_ < line_.size() && isNameCharacter(line_[at_], at_ == start)) {
            ++at_;
        }
        if (at_ == start) {
            fail("a name expected");
        }
        return std::string(line_.substr(start, at_ - start));
    }

    // Without a '{' the cursor stays put and the result is empty, as for "{}". The text
    // {a="x\"y",} gives one label, a, with the value x"y.
    Labels labels() {
        Labels labels;
        if (!take('{')) {
            return labels;
        }
        while (!take('}')) {
            std::string label = name();
            expect('=');
            expect('"');
            std::string value;
            // Ends at the first quote that no backslash precedes as an escape. Each read is
            // guarded by a length check, since operator[] of a string_view makes none.
            for (;;) {
                if (at_ >= line_.size()) {
                    fail("an unterminated label value");
                }
                const char c = line_[at_++];
                if (c == '"') {
                    break;
                }
                if (c != '\\') {
                    value += c;
                    continue;
                }
                if (at_ >= line_.size()) {
                    fail("an escape at the end of the line");
                }
                const char escaped = line_[at_++];
                if (escaped == 'n') {
                    value += '\n';
                } else if (escaped == '\\' || escaped == '"') {
                    value += escaped;
                } else {
                    fail(std::string("the unknown escape \\") + escaped);
                }
            }
            // emplace() keeps the earlier entry and returns false for a repeated name, so without
            // this test the second value would vanish silently.
            if (!labels.emplace(std::move(label), std::move(value)).second) {
                fail("a label given twice");
            }
            // The '}' is only looked at here and left for the loop condition to take. A comma
            // right before '}' therefore passes, while two labels without a comma between them
            // fail.
            if (!take(',') && (at_ >= line_.size() || line_[at_] != '}')) {
                fail("',' or '}' expected after a label");
            }
        }
        return labels;
    }

    // The rest up to a blank or the end.
    std::string word() {
        const std::size_t start = at_;
        while (at_ < line_.size() && line_[at_] != ' ') {
            ++at_;
        }
        // blank() takes exactly one space, so a second one ends the word before it begins: "up  1"
        // fails here.
        if (at_ == start) {
            fail("a value expected");
        }
        return std::string(line_.substr(start, at_ - start));
    }

    void blank() { expect(' '); }
    bool atEnd() const { return at_ == line_.size(); }

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("line " + std::to_string(number_) + " \"" + std::string(line_) +
                                 "\": " + what);
    }

private:
    // Moves the cursor only on a match, so a caller can probe for one character and then try
    // another.
    bool take(char c) {
        if (at_ < line_.size() && line_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) {
            fail(std::string("'") + c + "' expected");
        }
    }

    std::string_view line_;
    std::size_t number_;
    std::size_t at_ = 0;
};

double sampleValue(const std::string& text, const LineReader& reader) {
    if (text == "+Inf") {
        return std::numeric_limits<double>::infinity();
    }
    if (text == "-Inf") {
        return -std::numeric_limits<double>::infinity();
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod() stops at the first character it cannot use: for "12ab" it ends 2 characters in, not
    // 4, and the text is refused. Empty text would pass as 0, but word() never returns any.
    if (end != text.c_str() + text.size()) {
        reader.fail("\"" + text + "\" is no number");
    }
    return value;
}

void readComment(LineReader& reader, std::string_view line, Exposition& exposition) {
    const bool help = line.starts_with("# HELP ");
    const bool type = line.starts_with("# TYPE ");
    if (!help && !type) {
        return; // any other comment is free text
    }
    // Both prefixes are 7 characters long, so the family name starts at index 7. Of a HELP line
    // nothing after that name is looked at.
    LineReader rest(line.substr(7), 0);
    const std::string family = rest.name();
    if (type) {
        rest.blank();
        const std::string kind = rest.word();
        if (!rest.atEnd()) {
            reader.fail("text after the type");
        }
        if (!exposition.types.emplace(family, kind).second) {
            reader.fail("a second TYPE line of " + family);
        }
    }
}

} // namespace

// The pointers lead into `samples`: they hold only while this Exposition lives and its vector is
// not changed.
std::vector<const Sample*> Exposition::matching(std::string_view name, const Labels& labels) const {
    std::vector<const Sample*> found;
    for (const Sample& sample : samples) {
        if (sample.name != name) {
            continue;
        }
        // Stays true when `labels` is empty, so a lookup by name alone finds every sample of that
        // name.
        bool all = true;
        for (const auto& [label, value] : labels) {
            const auto it = sample.labels.find(label);
            all = all && it != sample.labels.end() && it->second == value;
        }
        if (all) {
            found.push_back(&sample);
        }
    }
    return found;
}

std::optional<double> Exposition::value(std::string_view name, const Labels& labels) const {
    const auto found = matching(name, labels);
    // An ambiguous lookup is an error, not a pick of the first. With up{job="a"} and up{job="b"}
    // present, asking for "up" throws, and adding job="a" gives the one value.
    if (found.size() > 1) {
        throw std::runtime_error(std::to_string(found.size()) + " samples of " + std::string(name) +
                                 " match");
    }
    if (found.empty()) {
        return std::nullopt;
    }
    return found.front()->value;
}

Exposition parseExposition(std::string_view text) {
    Exposition exposition;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Text cut off in the middle of a line is refused here, while empty text never enters the
        // loop and gives an empty Exposition.
        if (end == std::string_view::npos) {
            throw std::runtime_error("the last line has no line feed");
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // Counted before empty lines are skipped, so the number in a message is the line's place
        // in the whole text.
        LineReader reader(line, ++lineNumber);
        if (line.empty()) {
            continue;
        }
        if (line.front() == '#') {
            readComment(reader, line, exposition);
            continue;
        }
        Sample sample;
        sample.name = reader.name();
        sample.labels = reader.labels();
        reader.blank();
        sample.valueText = reader.word();
        sample.value = sampleValue(sample.valueText, reader);
        if (!reader.atEnd()) {
            // A timestamp in milliseconds may follow.
            reader.blank();
            // Parsed for the check alone: a timestamp that is no number throws, a good one is
            // dropped.
            sampleValue(reader.word(), reader);
            if (!reader.atEnd()) {
                reader.fail("text after the timestamp");
            }
        }
        exposition.samples.push_back(std::move(sample));
    }
    return exposition;
}

} // namespace quellrec::supervision
