/*
 * Builds the small valid scope and generator layouts that the fuzzing programs write out or alter.
 * Each call returns a new layout by value, so a caller can change its own without affecting the
 * next.
 */
#include "fuzz/seed_files.h"

namespace quellrec::fuzz {

using namespace quellrec::lsf::test;

ScopeLayout seedScope() {
    ScopeLayout scope;
    scope.samplerNext = {{12, toFixed(1e6, 24)}, {17, 12}};
    scope.triggerNext = {{3, toFixed(0.5, 52)}};
    // The numbers run downwards so that the first channel stored is not channel 1.
    for (std::uint32_t number : {2u, 1u}) {
        ChannelLayout channel;
        channel.number = number;
        channel.samplerNext = {{12, toFixed(1e6, 24)}, {17, 12}};
        channel.triggerNext = {{3, toFixed(0.25, 52)}};
        scope.channels.push_back(channel);
    }
    scope.triggerInputs = {{1, {{2, 1}}, {{2, 0}}, {}}};
    scope.extra = {dataChunk("TIME", textBytes("t"))};
    return scope;
}

GeneratorLayout seedGenerator() {
    GeneratorLayout generator;
    generator.settings = {{2, 1}, {5, toFixed(1000.0, 32)}};
    generator.triggerInputs = {{1, {}, {{2, 1}}, {}}};
    generator.triggerOutputs = {{5, 1, 4}};
    // One section of key=value lines ending in CR LF, with 2.5e3 as the one value in exponent
    // notation.
    generator.ini = "[TGeneratorExtensionSweep]\r\nSweepMode=0\r\nSweepFrequency1=10\r\n"
                    "SweepFrequency2=2.5e3\r\nSweepDuration=1\r\n";
    generator.format = generatorFormat(0x2012);
    generator.data = Bytes{0, 1, 2, 3, 4, 5, 6, 7};
    return generator;
}

} // namespace quellrec::fuzz
