/*
 * Runs the tool on the standard streams; its result becomes the exit status.
 */
#include "tools/lsf/cli.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    return quellrec::tools::lsf::runLsfTool(argc, argv, std::cout, std::cerr,
                                            ::isatty(STDERR_FILENO) == 1);
}
