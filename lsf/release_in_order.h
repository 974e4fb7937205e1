#pragma once

#include <utility>
#include <vector>

namespace quellrec::lsf {

// Releases the sections first to last (each writes its records back), an
// order that vector destruction itself does not promise. Moved-from sections
// hold nothing and write nothing.
template <class Section>
void releaseInOrder(std::vector<Section>& sections) {
    for (auto& section : sections) {
        [[maybe_unused]] Section released = std::move(section);
    }
    sections.clear();
}

} // namespace quellrec::lsf
