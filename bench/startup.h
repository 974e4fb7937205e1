#pragma once

#include <filesystem>

namespace quellrec::bench {

// The logger's start-up with 10000 files in its destination, the medians of `runs` runs.
// Whole-process figures come from the logger binary; the parts that cannot be seen from
// outside are timed as differences of processes or in this process, with the logger's own
// functions.
struct StartUpFigures {
    double bareProcess = 0;    // a process that loads only the C library (/bin/true), start to end
    double libraryLoad = 0;    // a process with the logger's libraries that returns at once
    double toLibraryStart = 0; // the logger from its start to its hardware library's start
    double toLibraryStartEmpty = 0; // the same with an empty destination
    double ledEnumeration = 0; // listing the LED class devices: a process that does it, less one
                               // that does not
    double listing = 0; // the logger's listing of 10000 files: the two runs' difference, paired
    double inProcessListing = 0; // the same listing timed in this process
    double toFirstStart = 0;     // the logger from its start to its first oscilloscope start
    double firstCycle = 0;       // the logger's first cycle, from the first start to the second
};

StartUpFigures measureStartUp(const std::filesystem::path& directory,
                              const std::filesystem::path& settingsFile, int runs);

} // namespace quellrec::bench
