#include "departures.h"

namespace hwsim {

Presence presenceAt(std::span<const DepartureSetup> departures, double seconds) {
    Presence p;
    // The departures are in time order and do not overlap (the scenario checks it).
    for (const DepartureSetup& d : departures) {
        if (seconds < d.at) {
            break;
        }
        ++p.departuresBegun;
        p.present = d.duration && seconds >= d.at + *d.duration;
    }
    return p;
}

} // namespace hwsim
