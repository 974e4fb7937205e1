#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace quellrec::app {

// Values taken from the command line; an empty text means the driver keeps its default.
struct ProgramOptions {
    std::string source;
    std::string destination;
    std::string tmpfile;
    std::string logfile;
    bool disableOverWrite = false;
};

struct VersionInfo {
    std::uint16_t major;
    std::uint16_t minor;
    std::uint16_t patch;
    std::uint16_t build;
    const char* extra;
};

extern const VersionInfo versionInfo;

// The four numbers joined by ".", the extra text appended without a separator.
std::string toString(const VersionInfo& version);

// Fills `options` from the arguments after the program name. Prints help and version on
// request and parse diagnostics to `err`; never throws and never ends the program, so
// after a parse error every field stays empty.
void parseCommandLine(int argc, const char* const* argv, ProgramOptions& options);
void parseCommandLine(int argc, const char* const* argv, ProgramOptions& options, std::ostream& out,
                      std::ostream& err);

} // namespace quellrec::app
