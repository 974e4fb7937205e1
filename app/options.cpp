#include "app/options.h"

#include <boost/program_options.hpp>

#include <iostream>
#include <stdexcept>

namespace quellrec::app {

namespace po = boost::program_options;

const VersionInfo versionInfo{0, 1, 0, 5, "VERSION_EXTRA"};

std::string toString(const VersionInfo& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch) + "." + std::to_string(version.build) + version.extra;
}

void parseCommandLine(int argc, const char* const* argv, ProgramOptions& options) {
    parseCommandLine(argc, argv, options, std::cout, std::cerr);
}

void parseCommandLine(int argc, const char* const* argv, ProgramOptions& options, std::ostream& out,
                      std::ostream& err) {
    try {
        po::options_description description("Options for \"quellrec\"");
        // The blank in "disableOverWrite, o" is kept on purpose: it makes " o" a second long
        // name, so the switch has no one-letter form and "-o" stays an unknown option.
        description.add_options()                                                //
            ("help,h", "display this help text and exit")                        //
            ("source,s", po::value<std::string>(&options.source), "source file") //
            ("destination,d", po::value<std::string>(&options.destination),
             "destination directory")                                           //
            ("tmpfile,t", po::value<std::string>(&options.tmpfile), "tmp file") //
            ("logfile,l", po::value<std::string>(&options.logfile), "logfile")  //
            ("disableOverWrite, o", "don't overwrite when disk full")           //
            ("version", "display the program's version");
        try {
            po::variables_map values;
            po::store(po::parse_command_line(argc, argv, description), values);
            if (values.count("help")) {
                out << description << "\n";
            }
            if (values.count("version")) {
                out << toString(versionInfo) << "\n";
            }
            options.disableOverWrite = values.count("disableOverWrite") != 0;
            po::notify(values);
        } catch (const po::error& error) {
            err << error.what() << "\n";
        } catch (const std::logic_error& error) {
            err << error.what() << "\n";
        }
    } catch (const std::exception&) {
        err << "Unknown error\n";
    }
}

} // namespace quellrec::app
