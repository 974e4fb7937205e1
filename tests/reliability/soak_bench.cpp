// The soak at any length: measurement cycles (100 000, or the count given as the first
// argument) into a destination at its limit of names, printing the names listed, the
// resident memory and the open descriptors of the logger over the run, and which of the
// soak test's promises it broke.

#include "tests/reliability/support/soak_run.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const std::size_t cycles = argc > 1 ? std::stoul(argv[1]) : quellrec::reliability::soakCycles;
    const quellrec::reliability::SoakFigures figures = quellrec::reliability::soak(cycles);
    std::cout << quellrec::reliability::describe(figures);
    const std::vector<std::string> faults = quellrec::reliability::soakFaults(figures, cycles);
    for (const std::string& fault : faults) {
        std::cout << "  broken: " << fault << "\n";
    }
    std::cout << "  exit status " << figures.exitStatus << "\n";
    return faults.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}
