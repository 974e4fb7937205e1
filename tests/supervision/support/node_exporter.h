#pragma once

// Debian's node_exporter (package prometheus-node-exporter) run by the test itself, never its
// service: on a free loopback port, with only the textfile collector, on a directory of the
// test's. The process is the test's child and is told to end when the test process dies
// (PR_SET_PDEATHSIG), and the destructor stops and reaps it, so a failed or crashed test
// leaves no exporter running.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace quellrec::supervision {

// The program the package installs.
inline constexpr const char* nodeExporterProgram = "/usr/bin/prometheus-node-exporter";

// Why node_exporter cannot be run here (the package is not installed), or empty.
std::string nodeExporterMissing();

class NodeExporter {
public:
    // Starts it on `textfileDirectory` and waits until it answers; its output goes to `log`.
    // std::runtime_error with its output when it does not come up.
    NodeExporter(const std::filesystem::path& textfileDirectory, const std::filesystem::path& log);
    NodeExporter(const NodeExporter&) = delete;
    NodeExporter& operator=(const NodeExporter&) = delete;
    // SIGTERM, then SIGKILL after 5 s; always reaped.
    ~NodeExporter();

    std::uint16_t port() const { return port_; }
    // One scrape: the body of GET /metrics; std::runtime_error unless the answer is 200.
    std::string scrape() const;

private:
    // Starts it on `port`: true once it answers there, false when the port was taken meanwhile.
    bool startOn(std::uint16_t port);
    void stop();

    std::filesystem::path directory_;
    std::filesystem::path log_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

} // namespace quellrec::supervision
