/*
 * Runs one file through the library and aborts when a failure breaks the fuzzers' rules, since an
 * abort is what a fuzzer records as a crash. loadAndUse loads the file, use works through the
 * sections it has and flushes, and the flushed file is then loaded a second time. Calls wrapped in
 * tryIt may fail with a named cause and the run goes on.
 */
#include "fuzz/load_and_use.h"

#include "failure/explanation.h"
#include "lsf/lsf.h"

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

namespace quellrec::fuzz {

using namespace quellrec::lsf;

namespace {

// Every failure must name its cause: an empty message without an explanation is a finding.
void checkNamed(const std::exception& e) {
    if (*e.what() == '\0' && failure::explanationOf(e).empty()) {
        std::fprintf(stderr, "failure without a message\n");
        std::abort();
    }
}

template <class F>
void tryIt(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        checkNamed(e);
    }
}

void use(LSF& lsf) {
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
        // These calls and flush run outside tryIt: an exception here leaves use, and loadAndUse
        // returns without the second load.
        generator->data();
        generator->dataFormat();
    }
    lsf.flush();
}

} // namespace

const std::string& scratchPath() {
    // Memory-backed where there is one, so that each run costs no disk writes.
    static const std::string path = [] {
        const std::filesystem::path shm = "/dev/shm";
        const auto dir =
            access(shm.c_str(), W_OK) == 0 ? shm : std::filesystem::temp_directory_path();
        // The process id keeps fuzzers running side by side off each other's file: process 4242
        // gets lsf-fuzz-4242.lsf.
        return (dir / ("lsf-fuzz-" + std::to_string(getpid()) + ".lsf")).string();
    }();
    return path;
}

void loadAndUse(const std::string& path) {
    try {
        // The object is destroyed at the end of this block, so the second load starts only after
        // the first one is gone.
        LSF lsf(path, 1);
        use(lsf);
    } catch (const std::exception& e) {
        checkNamed(e);
        return;
    }
    try {
        LSF again(path, 1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flushed file no longer loads: %s\n", e.what());
        std::abort();
    }
}

} // namespace quellrec::fuzz
