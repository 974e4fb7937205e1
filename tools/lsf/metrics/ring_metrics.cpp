/*
 * Gathers a ring's figures and, if asked, the logger's status, renders them as metrics text and
 * puts that text in the output file. writeRingMetrics drives the steps and ringMetricsText only
 * formats what it is given. The output is replaced last, once the whole text exists, so a
 * directory that cannot be listed ends the run before the output is written.
 */
#include "tools/lsf/metrics/ring_metrics.h"

#include "tools/lsf/files/file_io.h"
#include "tools/lsf/metrics/prometheus_text.h"

#include <filesystem>
#include <fmt/format.h>
#include <span>

namespace quellrec::tools::lsf {

std::string ringMetricsText(const RingFigures& ring, const std::optional<StatusFile>& status,
                            std::string_view name) {
    PrometheusText text;
    const Label label{"ring", name};
    // Writes a family with a single sample that carries just the ring label; a metric with more
    // labels has to call family and sample itself.
    const auto gauge = [&](std::string_view metric, std::string_view help,
                           const std::string& value) {
        text.family(metric, help);
        text.sample(metric, {label}, value);
    };
    gauge("quellrec_measurement_files",
          "Measurement files in the ring: regular files named as the logger stores them, "
          "TIME_SERIAL.lsf.",
          std::to_string(ring.files));
    gauge("quellrec_measurement_bytes", "Size of the measurement files in the ring in bytes.",
          std::to_string(ring.bytes));
    // Without measurement files there is no time to give: the samples are left out.
    if (ring.newestNanoseconds) {
        gauge("quellrec_newest_measurement_timestamp_seconds",
              "Measurement time of the newest measurement file in the ring, from its name, in "
              "seconds since the epoch.",
              secondsText(*ring.newestNanoseconds));
        // Read without a check of its own: ringFigures sets the newest and oldest time together,
        // and other callers must do the same.
        gauge("quellrec_oldest_measurement_timestamp_seconds",
              "Measurement time of the oldest measurement file in the ring, from its name, in "
              "seconds since the epoch.",
              secondsText(*ring.oldestNanoseconds));
    }
    gauge("quellrec_destination_available_bytes",
          "Space available to an unprivileged process on the ring's file system in bytes, as "
          "the ring counts it (it keeps at least 1 GiB).",
          std::to_string(ring.availableBytes));
    // Three cases: no status file asked for gives no status metrics, an unreadable one gives only
    // the readable metric with 0, and one without a record gives only that metric with 1.
    if (status) {
        gauge("quellrec_status_file_readable",
              "1 when the logger's status file could be read, 0 when it is missing or cannot "
              "be read.",
              status->readable ? "1" : "0");
        if (status->record) {
            gauge("quellrec_status_level",
                  "Level of the logger's latest status record: 0 info, 1 warning, 2 error.",
                  std::to_string(status->record->level));
            // A sample's value is a number, so the identifier and text travel as labels and the
            // value is a constant 1.
            text.family("quellrec_status_info",
                        "The logger's latest status record: its message identifier and text.");
            text.sample("quellrec_status_info",
                        {label, {"lmid", status->record->lmid}, {"text", status->record->text}},
                        "1");
        }
    }
    return text.text();
}

std::string defaultRingName(const std::string& directory) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(directory, error);
    // Without an absolute path, the name falls back to the directory as it was given.
    if (error) {
        path = directory;
    }
    // Works on the path's text alone, so symbolic links are not resolved: "/data/x/../ring/"
    // becomes "/data/ring/", and the loop then takes off the slash. A lone "/" is kept, as the
    // name would otherwise be empty.
    std::string name = path.lexically_normal().string();
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    return name;
}

void writeRingMetrics(const std::string& directory, const std::optional<std::string>& statusPath,
                      const std::optional<std::string>& ring, const std::string& output,
                      std::ostream& out) {
    // Done before anything is read or written, so a refusal here leaves nothing half done.
    if (statusPath) {
        refuseOutputOverInput(*statusPath, output);
    }
    const RingFigures figures = ringFigures(directory);
    std::optional<StatusFile> status;
    if (statusPath) {
        status = readStatusFile(*statusPath);
    }
    // A given ring name is used as it stands, without the clean-up that defaultRingName does.
    const std::string text =
        ringMetricsText(figures, status, ring ? *ring : defaultRingName(directory));
    replaceFile(output, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Reached only when replaceFile has returned without throwing; a count of 0 takes the plural,
    // "0 measurement files".
    out << fmt::format("wrote {} ({} measurement file{})\n", output, figures.files,
                       figures.files == 1 ? "" : "s");
}

} // namespace quellrec::tools::lsf
