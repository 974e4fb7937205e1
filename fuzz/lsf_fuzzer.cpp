// Loads arbitrary bytes as an LSF file and exercises what the logger does
// with a loaded file. Any failure must be an exception, never a crash.

#include "lsf/lsf.h"

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>

namespace {

const std::string& inputPath() {
    static const std::string path = "/dev/shm/lsf-fuzz-" + std::to_string(getpid()) + ".lsf";
    return path;
}

bool writeInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(inputPath().c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

template <class F>
void tryIt(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

void exercise(LSF& lsf) {
    if (auto* scope = lsf.scopeSection()) {
        tryIt([&] { scope->setTime("2026-01-01T00:00:00.000000000+0000"); });
        std::array<std::byte, 64> samples{};
        for (auto& channel : scope->channels()) {
            tryIt([&] { channel.setSampleRate(1e6); });
            tryIt([&] { channel.storeSamples(samples, 32, -1.0, 1.0, -32768, 0, 32767); });
            tryIt([&] { channel.loadTriggerNext(); });
        }
        for (auto& input : scope->triggerInputs()) {
            tryIt([&] { input.id(); });
        }
        tryIt([&] { scope->writeBackCurrent(); });
    }
    if (auto* generator = lsf.generatorSection()) {
        for (auto& input : generator->triggerInputs()) {
            tryIt([&] { input.id(); });
        }
        for (auto& output : generator->triggerOutputs()) {
            tryIt([&] { output.id(); });
        }
        generator->data();
        generator->dataFormat();
    }
    lsf.flush();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!writeInput(data, size)) {
        return 0;
    }
    try {
        LSF lsf(inputPath(), 1);
        exercise(lsf);
    } catch (const std::exception&) {
        return 0;
    }
    // A file that loaded and was flushed must load again.
    try {
        LSF again(inputPath(), 1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flushed file no longer loads: %s\n", e.what());
        std::abort();
    }
    std::remove(inputPath().c_str());
    return 0;
}
