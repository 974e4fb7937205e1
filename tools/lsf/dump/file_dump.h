#pragma once

#include "tools/lsf/json/field_value.h"

#include <string>

namespace quellrec::tools::lsf {

// Everything `lsf dump` shows of a settings or measurement file, as one JSON
// document: the chunk tree, and the oscilloscope and generator sections as
// the logger loads them (README.md describes the members). Throws ToolError
// for a file that cannot be read, is damaged, or that the logger would not
// load.
Json dumpFile(const std::string& path);

} // namespace quellrec::tools::lsf
