#pragma once

#include "tools/lsf/json/field_value.h"

#include <ostream>

namespace quellrec::tools::lsf {

// The text form of `lsf dump`: the document of dumpFile, indented for people.
void printDumpText(const Json& document, std::ostream& out);

} // namespace quellrec::tools::lsf
