#include "app/options.h"

int main(int argc, char** argv) {
    ProgramOptions options;
    parseCommandLine(argc, argv, options);
    return 0;
}
