#pragma once

namespace Lumvex::Hardware {
struct OscilloscopeChannel;
}
namespace quellrec::lsf {
class ChannelSection;
}

namespace quellrec::config {

// Applies the channel's stored trigger settings (its "TRNE" record, read
// afresh and written back unchanged at the end, also on failure) to the
// channel's trigger.
void configureChannelTrigger(lsf::ChannelSection& section,
                             Lumvex::Hardware::OscilloscopeChannel& channel);

} // namespace quellrec::config
