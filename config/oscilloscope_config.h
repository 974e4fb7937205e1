#pragma once

namespace Lumvex::Hardware {
class Oscilloscope;
}
namespace quellrec::lsf {
class ScopeSection;
}

namespace quellrec::config {

// Applies the section's next records to the oscilloscope: every channel with
// its trigger, then timebase and acquisition, then the oscilloscope-wide
// trigger, then the trigger inputs. Each setting is applied only when the
// file holds it; a clipped setting throws ValueClippedException, a sample
// rate or safe-ground threshold taken with another value throws
// ValueModifiedException.
void configureOscilloscope(Lumvex::Hardware::Oscilloscope& scope, lsf::ScopeSection& section);

} // namespace quellrec::config
