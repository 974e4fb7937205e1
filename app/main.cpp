#include "app/driver.h"

int main(int argc, char** argv) {
    return quellrec::app::runLogger(argc, argv);
}
