#pragma once

namespace Lumvex::Hardware {
class Generator;
}
namespace quellrec::lsf {
class GeneratorSection;
}

namespace quellrec::config {

// Brings the generator into the state stored in the section: stop, trigger
// inputs and outputs, output and signal settings, waveform, signal
// parameters, burst settings, start. Each setting is applied only when the
// file holds it; the first failing call throws and leaves the rest unapplied.
void configureGenerator(Lumvex::Hardware::Generator& generator, lsf::GeneratorSection& section);

} // namespace quellrec::config
