#include "measurement_fixture.h"

#include "lsf/lsf.h"

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;

std::string MeasurementTest::measured(const std::vector<StoredChannel>& channels,
                                      const std::string& name) const {
    Json description;
    for (const StoredChannel& c : channels) {
        description["oscilloscope"]["channels"].push_back(
            {{"number", c.number},
             {"sampler", {{"next", {{"sample_rate", c.sampleRate}, {"resolution", 12}}}}},
             {"trigger", {{"next", {{"pre_sample_ratio", c.preSampleRatio}}}}}});
    }
    const std::string file = build(description, name);
    LSF lsf(file, 1);
    ScopeSection& scope = *lsf.scopeSection();
    scope.setTime(measuredAt);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const StoredChannel& c = channels[i];
        if (!c.store) {
            continue;
        }
        ChannelSection& section = scope.channels().at(i);
        section.setTime(measuredAt);
        section.setSampleRate(c.sampleRate);
        section.setResolution(12);
        section.setSampleCount(c.samples.size());
        section.storeSamples(std::as_bytes(std::span(c.samples)), c.rawType, c.valueMin, c.valueMax,
                             c.rawMin, c.rawZero, c.rawMax);
    }
    lsf.flush();
    return file;
}

} // namespace quellrec::tools::lsf
