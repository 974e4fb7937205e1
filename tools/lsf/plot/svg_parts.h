#pragma once

#include "tools/lsf/plot/plot_layout.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace quellrec::tools::lsf {

// Pieces that every picture of the tool draws alike.

using SvgOut = std::back_insert_iterator<std::string>;

// A channel's colour, the same in every picture.
const char* channelColour(std::uint32_t channel);

// Text made safe for XML: the markup characters as entities, control
// characters as '?'.
std::string escaped(std::string_view text);

// The start of a picture `height` points high: the <svg> element, its title,
// a white ground, the title as the heading and a grey line below it (`lineId`
// its id, `line` its text). The caller closes the <svg>.
void drawPictureStart(SvgOut out, int height, const std::string& title, const char* lineId,
                      const std::string& line);

// The horizontal grid lines at the panel's value ticks (inside a group that
// gives their stroke).
void drawValueGridLines(SvgOut out, const Panel& panel);

// The tick texts and label of the panel's value axis, left of the plot.
void drawValueAxis(SvgOut out, const Panel& panel);

} // namespace quellrec::tools::lsf
