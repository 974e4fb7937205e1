/*
 * Reads a trace of one JSON object per line in three layers: the text lines, the parsed calls, and
 * the calls of one function. Nothing is cached, so each request reads the file again from its
 * start.
 */
#include "testsupport/trace.h"

#include <fstream>

namespace quellrec::testsupport {

std::vector<std::string> readTraceLines(const std::filesystem::path& traceFile) {
    std::vector<std::string> lines;
    std::ifstream in(traceFile);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<nlohmann::json> readTrace(const std::filesystem::path& traceFile) {
    std::vector<nlohmann::json> calls;
    for (const std::string& line : readTraceLines(traceFile)) {
        // parse throws on empty text, so such lines must not reach it.
        if (!line.empty()) {
            calls.push_back(nlohmann::json::parse(line));
        }
    }
    return calls;
}

std::vector<nlohmann::json> tracedCalls(const std::filesystem::path& traceFile,
                                        const std::string& function) {
    std::vector<nlohmann::json> matching;
    for (nlohmann::json& call : readTrace(traceFile)) {
        // A call without "fn" counts as "" here instead of throwing.
        if (call.value("fn", "") == function) {
            matching.push_back(std::move(call));
        }
    }
    return matching;
}

} // namespace quellrec::testsupport
