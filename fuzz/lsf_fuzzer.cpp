// Loads arbitrary bytes as an LSF file and uses it as the logger does. Any
// failure must be an exception, never a crash.

#include "fuzz/load_and_use.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = quellrec::fuzz::scratchPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) == 0 && written) {
        quellrec::fuzz::loadAndUse(path);
    }
    std::remove(path.c_str());
    return 0;
}
