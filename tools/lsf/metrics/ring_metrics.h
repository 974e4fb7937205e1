#pragma once

#include "tools/lsf/metrics/ring_figures.h"
#include "tools/lsf/metrics/status_file.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace quellrec::tools::lsf {

// The metrics of a ring, each labelled ring="NAME", in the Prometheus text
// format; with a status file its metrics too. The names and their meaning
// are what dashboards and alert rules rely on (README.md lists them).
std::string ringMetricsText(const RingFigures& ring, const std::optional<StatusFile>& status,
                            std::string_view name);

// The ring's name when none is given: the directory's absolute path, without
// "." and ".." steps or a trailing "/", so that every spelling of one
// directory gives one name.
std::string defaultRingName(const std::string& directory);

// `lsf metrics DIRECTORY [--status FILE] [--ring NAME] -o FILE.prom`: the
// metrics written to `output` (through a PartialOutput), then one line on
// `out`. ToolError when the directory cannot be listed or the output cannot
// be written; a status file that cannot be read is a metric of its own.
void writeRingMetrics(const std::string& directory, const std::optional<std::string>& statusPath,
                      const std::optional<std::string>& ring, const std::string& output,
                      std::ostream& out);

} // namespace quellrec::tools::lsf
