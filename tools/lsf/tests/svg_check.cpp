/*
 * Turns SVG text into a flat list of elements linked to their parents, then looks up elements and
 * polyline points in such a list. A fault in the text becomes a test failure, not an exception,
 * and the caller still gets the elements read up to it. The lookups return pointers into the
 * caller's vector, so it must outlive them and not grow meanwhile.
 */
#include "svg_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string_view>

namespace quellrec::tools::lsf {

std::vector<Element> parseSvg(const std::string& svg) {
    std::vector<Element> elements;
    // Indexes of the elements not yet closed, innermost last. Pointers would dangle, since the
    // vector moves its elements as it grows.
    std::vector<std::size_t> open;
    std::vector<std::optional<std::size_t>> parents;
    // The XML declaration has no closing tag, so read as an element it would stay open to the end.
    std::size_t at = svg.starts_with("<?xml") ? svg.find("?>") + 2 : 0;
    int roots = 0;
    while ((at = svg.find('<', at)) != std::string::npos) {
        const std::size_t end = svg.find('>', at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unclosed tag at " << at;
            break;
        }
        const std::string tag = svg.substr(at + 1, end - at - 1);
        if (tag.starts_with("/")) {
            // Only the innermost open element may close: in <a><b></a> the </a> fails because b is
            // still open.
            if (open.empty() || elements[open.back()].name != tag.substr(1)) {
                ADD_FAILURE() << "</" << tag.substr(1) << "> does not close the open element";
                break;
            }
            open.pop_back();
        } else {
            const bool selfClosing = tag.ends_with("/");
            const std::string body = selfClosing ? tag.substr(0, tag.size() - 1) : tag;
            Element element;
            const std::size_t nameEnd = std::min(body.find_first_of(" \n\t"), body.size());
            element.name = body.substr(0, nameEnd);
            std::string_view rest = std::string_view(body).substr(nameEnd);
            while (true) {
                const std::size_t start = rest.find_first_not_of(" \n\t");
                if (start == std::string_view::npos) {
                    break;
                }
                rest = rest.substr(start);
                const std::size_t equals = rest.find("=\"");
                // With no =" left, close becomes npos too, so the next test covers both a missing
                // value and a missing end quote. For x="10", equals is 1 and close is 5, so the
                // value is the 2 characters from 3.
                const std::size_t close =
                    equals == std::string_view::npos ? equals : rest.find('"', equals + 2);
                if (close == std::string_view::npos ||
                    rest.substr(0, equals).find_first_of(" \n\t\"") != std::string_view::npos) {
                    // Ends only the attribute loop; the element is still recorded with the
                    // attributes read before the fault.
                    ADD_FAILURE() << "malformed attributes in <" << tag << ">";
                    break;
                }
                const std::string key(rest.substr(0, equals));
                EXPECT_EQ(element.attributes.count(key), 0U) << "twice: " << key;
                element.attributes[key] = rest.substr(equals + 2, close - equals - 2);
                rest = rest.substr(close + 1);
            }
            if (open.empty()) {
                ++roots;
            }
            parents.push_back(open.empty() ? std::nullopt : std::optional(open.back()));
            elements.push_back(std::move(element));
            if (!selfClosing) {
                open.push_back(elements.size() - 1);
                const std::size_t next = svg.find('<', end);
                // Stops at the next tag of either kind, so text after a child is left out:
                // <a>x<b/>y</a> gives "x".
                elements.back().text = svg.substr(end + 1, next - end - 1);
            }
        }
        at = end + 1;
    }
    EXPECT_TRUE(open.empty()) << "elements left open";
    EXPECT_EQ(roots, 1);
    // Linked once the vector holds them all, so that the addresses stay.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        elements[i].parent = parents[i] ? &elements[*parents[i]] : nullptr;
    }
    // Returning the local vector keeps its storage, and so the parent links; in a later copy they
    // would still point into the original.
    return elements;
}

std::vector<const Element*> named(const std::vector<Element>& elements, const std::string& name) {
    std::vector<const Element*> found;
    for (const Element& e : elements) {
        if (e.name == name) {
            found.push_back(&e);
        }
    }
    return found;
}

std::vector<std::pair<double, double>> points(const Element& line) {
    std::vector<std::pair<double, double>> result;
    std::istringstream in(line.attributes.at("points"));
    double x = 0;
    double y = 0;
    char comma = 0;
    // Extraction skips blanks, so "0,5 10,7" gives (0,5) and (10,7); the first incomplete pair
    // ends the list.
    while (in >> x >> comma >> y) {
        result.emplace_back(x, y);
    }
    return result;
}

const Element* byId(const std::vector<Element>& svg, const std::string& id) {
    const auto found = std::find_if(svg.begin(), svg.end(), [&](const Element& e) {
        // The count comes first because at() throws for an element without an id.
        return e.attributes.count("id") != 0 && e.attributes.at("id") == id;
    });
    return found == svg.end() ? nullptr : &*found;
}

} // namespace quellrec::tools::lsf
