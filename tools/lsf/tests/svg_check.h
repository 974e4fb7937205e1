#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quellrec::tools::lsf {

// One element of an SVG picture: its name, attributes and the text directly in it.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    // The element it lies in; none for the root.
    const Element* parent = nullptr;
    bool within(const Element& ancestor) const {
        for (const Element* e = parent; e != nullptr; e = e->parent) {
            if (e == &ancestor) {
                return true;
            }
        }
        return false;
    }
};

// Reads the SVG as XML far enough to find faults (reported as test failures):
// every tag closed in order, every attribute quoted, one root. Returns every
// element in document order.
std::vector<Element> parseSvg(const std::string& svg);

// The elements of one name, in document order.
std::vector<const Element*> named(const std::vector<Element>& elements, const std::string& name);

// The element of this id; none when there is none.
const Element* byId(const std::vector<Element>& svg, const std::string& id);

// The points of a polyline.
std::vector<std::pair<double, double>> points(const Element& line);

} // namespace quellrec::tools::lsf
