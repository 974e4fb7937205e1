#include "tests/supervision/support/http_get.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace quellrec::supervision {

namespace {

// Sole owner of the descriptor. A copy would close the same number twice, and by then it could
// belong to another file.
class Socket {
public:
    // When this throws, the destructor does not run, so close() never gets the -1.
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) {
            throw std::system_error(errno, std::generic_category(), "socket");
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { ::close(fd_); }

    int fd() const { return fd_; }

private:
    int fd_;
};

// Reads errno, so call it straight after the call that failed.
[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

HttpAnswer httpGet(std::uint16_t port, const std::string& path, std::chrono::milliseconds limit) {
    Socket socket;
    // Each send and receive is bounded, so a hung exporter fails the test instead of holding it.
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(limit.count() / 1000);
    // The remainder goes into microseconds: 1500 ms becomes 1 s and 500000 us.
    timeout.tv_usec = static_cast<suseconds_t>(limit.count() % 1000 * 1000);
    // Done before connect(), which on Linux the send timeout bounds as well.
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
        ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
        fail("setsockopt");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string where = "127.0.0.1:" + std::to_string(port);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        fail("connect to " + where);
    }
    // HTTP/1.0: the answer comes whole, not chunked, and the server closes the connection
    // after it.
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + where + "\r\n\r\n";
    for (std::size_t sent = 0; sent < request.size();) {
        // send() may take only part of the request, so each round goes on from `sent`.
        // MSG_NOSIGNAL turns a connection closed by the peer into an error; SIGPIPE would by
        // default end the test process.
        const ssize_t n =
            ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            fail("send to " + where);
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        // A receive that times out also lands here, with errno EAGAIN, and throws.
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("receive from " + where);
        }
        if (n == 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t headerEnd = answer.find("\r\n\r\n");
    // In "HTTP/1.0 200" the status fills characters 9 to 11, hence at least 12 characters.
    if (!answer.starts_with("HTTP/1.") || answer.size() < 12 || headerEnd == std::string::npos) {
        throw std::runtime_error("no HTTP answer from " + where + ": " + answer.substr(0, 200));
    }
    HttpAnswer result;
    result.status = std::stoi(answer.substr(9, 3));
    // Skips the 4 characters of the empty line that ends the header; the body may be empty.
    result.body = answer.substr(headerEnd + 4);
    return result;
}

} // namespace quellrec::supervision
