#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace quellrec::testsupport {

// The simulator's call trace (LUMVEX_HW_TRACE) as written: one line per call, in call
// order; empty when there is no trace file.
std::vector<std::string> readTraceLines(const std::filesystem::path& traceFile);
// The same calls, one JSON object each (empty lines skipped).
std::vector<nlohmann::json> readTrace(const std::filesystem::path& traceFile);
// The traced calls of one function ("fn"), in call order.
std::vector<nlohmann::json> tracedCalls(const std::filesystem::path& traceFile,
                                        const std::string& function);

} // namespace quellrec::testsupport
