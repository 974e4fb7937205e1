// The soak at full length: 100 000 measurement cycles (or the count given as the first
// argument) into a destination at its limit of names, printing the names listed, the
// resident memory and the open descriptors of the logger over the run.

#include "tests/reliability/support/soak_run.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const std::size_t cycles = argc > 1 ? std::stoul(argv[1]) : 100000;
    const reliability::SoakFigures figures = reliability::soak(cycles);
    std::cout << reliability::describe(figures);
    if (!figures.crash.empty()) {
        std::cout << "  the run did not end by itself: " << figures.crash << "\n";
    }
    std::cout << "  exit status " << figures.exitStatus << "\n";
    return figures.crash.empty() && figures.exitStatus == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
