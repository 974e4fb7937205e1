#pragma once

// A plain HTTP/1.0 GET on the loopback interface, as a scraper makes it: one request, the
// answer read to the end of the connection. Enough for an exporter's /metrics; no new HTTP
// library for the tests.

#include <chrono>
#include <cstdint>
#include <string>

namespace quellrec::supervision {

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// std::system_error when no connection is made or the answer does not come within `limit`;
// std::runtime_error for an answer that is not HTTP.
HttpAnswer httpGet(std::uint16_t port, const std::string& path,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace quellrec::supervision
