// Writes the fuzzer's seed corpus: small valid LSF files covering both
// sections. Run by fuzz/run.sh when fuzz/corpus/ is empty.

#include "lsf/tests/support/lsf_builder.h"

#include <cstdio>
#include <filesystem>

using namespace lsftest;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    // A directory that already exists is no error, so the program can run again over an old
    // corpus.
    std::filesystem::create_directories(dir);

    ScopeSpec scope;
    scope.samplerNext = {{12, toFixed(1e6, 24)}, {17, 12}};
    scope.triggerNext = {{3, toFixed(0.5, 52)}};
    // Channel 2 is stored ahead of channel 1, so the position of a channel in the file differs
    // from its number.
    for (std::uint32_t number : {2u, 1u}) {
        ChannelSpec channel;
        channel.number = number;
        channel.samplerNext = {{12, toFixed(1e6, 24)}, {17, 12}};
        channel.triggerNext = {{3, toFixed(0.25, 52)}};
        scope.channels.push_back(channel);
    }
    scope.triggerInputs = {{1, {{2, 1}}, {{2, 0}}, {}}};
    scope.extra = {dataChunk("TIME", textBytes("t"))};

    GeneratorSpec generator;
    generator.settings = {{2, 1}, {5, toFixed(1000.0, 32)}};
    generator.triggerInputs = {{1, {}, {{2, 1}}, {}}};
    generator.triggerOutputs = {{5, 1, 4}};
    // The lines end in CR LF, and the two frequencies use plain and exponent notation, giving the
    // fuzzer both forms to start from.
    generator.ini = "[TGeneratorExtensionSweep]\r\nSweepMode=0\r\nSweepFrequency1=10\r\n"
                    "SweepFrequency2=2.5e3\r\nSweepDuration=1\r\n";
    generator.format = generatorFormat(0x2012);
    generator.data = Bytes{0, 1, 2, 3, 4, 5, 6, 7};

    // An empty pair of braces leaves a section out, so the four files cover each section alone,
    // both together and neither.
    writeLsf(dir / "scope.lsf", FileSpec{scope, {}, {}});
    writeLsf(dir / "generator.lsf", FileSpec{{}, generator, {}});
    writeLsf(dir / "both.lsf", FileSpec{scope, generator, {}});
    writeLsf(dir / "empty.lsf", FileSpec{});
    return 0;
}
