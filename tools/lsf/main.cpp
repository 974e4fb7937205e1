#include "tools/lsf/cli.h"

#include <iostream>

int main(int argc, char** argv) {
    return quellrec::tools::lsf::runLsfTool(argc, argv, std::cout, std::cerr);
}
