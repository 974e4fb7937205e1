#include "app/driver.h"

int main(int argc, char** argv) {
    return runLogger(argc, argv);
}
