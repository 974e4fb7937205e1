#pragma once

#include "lsf/field_catalog.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace quellrec::tools::lsf {

using Json = nlohmann::ordered_json;

// Converts between a field's JSON value (a boolean, an integer, a real, or
// {"raw": integer} for the stored value itself) and its stored 64-bit value.
// `field` is null for a number the catalog does not know, whose value is
// taken as the stored integer. Throws ToolError when the value does not fit.
std::int64_t encodeFieldValue(const quellrec::lsf::FieldInfo* field, const Json& value);
Json decodeFieldValue(const quellrec::lsf::FieldInfo* field, std::int64_t stored);

} // namespace quellrec::tools::lsf
