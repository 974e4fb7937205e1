/*
 * Runs the exporter as a child process and scrapes it over HTTP. The constructor tries free ports
 * through startOn(), which forks, then watches both the child and its log until a scrape succeeds.
 * `pid_` carries the ownership: positive while there is a child to reap, -1 otherwise, and stop()
 * relies on it. The log file serves as a signal too, since its text tells a taken port from other
 * failures and shows when the exporter listens.
 */
#include "tests/supervision/support/node_exporter.h"

#include "tests/supervision/support/http_get.h"
#include "testsupport/child_reaping.h"
#include "testsupport/files.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quellrec::supervision {

namespace {

// A port that the kernel hands out as free now; another process may take it before the
// exporter binds it, which startOn() tells.
std::uint16_t freeLoopbackPort() {
    // The port in the zeroed address is 0, which makes bind() choose one; getsockname() then reads
    // it back. The socket must be closed again before the exporter can bind that port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    // Saved first, because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!bound) {
        throw std::system_error(error, std::generic_category(), "bind 127.0.0.1:0");
    }
    return ntohs(address.sin_port);
}

} // namespace

std::string nodeExporterMissing() {
    if (::access(nodeExporterProgram, X_OK) == 0) {
        return {};
    }
    return std::string(nodeExporterProgram) +
           " is missing: install Debian's prometheus-node-exporter (scripts/install-deps.sh does)";
}

NodeExporter::NodeExporter(const fs::path& textfileDirectory, const fs::path& log)
    : directory_(textfileDirectory), log_(log) {
    // Only a taken port leads to another attempt; any other failure throws out of startOn() and
    // ends the loop. The destructor does not run after a throw here, so startOn() has to reap or
    // stop its child before it reports a failed start.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (startOn(freeLoopbackPort())) {
            return;
        }
    }
    throw std::runtime_error("node_exporter found no free port in 5 attempts: " +
                             testsupport::readFileIfExists(log_));
}

NodeExporter::~NodeExporter() {
    stop();
}

bool NodeExporter::startOn(std::uint16_t port) {
    std::vector<std::string> words = {
        nodeExporterProgram,
        "--collector.disable-defaults",
        "--collector.textfile",
        "--collector.textfile.directory=" + directory_.string(),
        "--web.listen-address=127.0.0.1:" + std::to_string(port),
    };
    // These pointers lead into `words`, so neither the vector nor its strings may change until the
    // child has called execve().
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // Nothing of the test's environment (preloads of sanitizers or mocks) reaches it.
    char* noEnvironment[] = {nullptr};
    // O_TRUNC matters on a second attempt: an "address already in use" left from the first would
    // be taken for the new child's. O_CLOEXEC closes this descriptor in the exporter, while its
    // copies made by dup2() stay open as output and error output.
    const int logFd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logFd < 0) {
        throw std::system_error(errno, std::generic_category(), "open " + log_.string());
    }
    const pid_t parent = ::getpid();
    // Everything the child needs is made before the fork: after it, only calls that are safe
    // in a forked child of a threaded process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl() took effect, no death signal will come. The child then
        // has a new parent, so its parent's id no longer matches the one noted before the fork.
        if (::getppid() != parent) {
            ::_exit(1);
        }
        ::dup2(logFd, 1);
        ::dup2(logFd, 2);
        ::execve(argv[0], argv.data(), noEnvironment);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(logFd);
    if (child < 0) {
        throw std::system_error(forkError, std::generic_category(), "fork");
    }
    // Set before the wait below, so that stop() can find the child on a timeout.
    pid_ = child;
    port_ = port;

    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        // waitpid() gives 0 while the child runs and its id once it has ended and been reaped. If
        // execve() fails, for example, the child exits with 127, nothing is in the log about a
        // port, and the start throws.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The id is free for reuse after the reaping, so stop() must not signal it any more.
            pid_ = -1;
            const std::string output = testsupport::readFileIfExists(log_);
            if (output.find("address already in use") != std::string::npos) {
                return false;
            }
            throw std::runtime_error("node_exporter ended at its start: " + output);
        }
        // Answering on the port is not enough: another program may have taken it. The
        // exporter's own line says it listens there.
        if (testsupport::readFileIfExists(log_).find("msg=\"Listening on\" address=127.0.0.1:" +
                                                     std::to_string(port)) != std::string::npos) {
            try {
                // Any other status is treated like no answer yet: pause 10 ms and look again.
                if (httpGet(port_, "/metrics").status == 200) {
                    return true;
                }
            } catch (const std::exception&) {
                // not answering yet
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    // Comes before the throw so that no child outlives a failed constructor, and the log is read
    // after the exporter was told to end.
    stop();
    throw std::runtime_error("node_exporter did not answer within 20 s: " +
                             testsupport::readFileIfExists(log_));
}

void NodeExporter::stop() {
    // Makes a second call harmless. It also keeps -1 away from kill(), which would signal every
    // process this user may signal.
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    if (!testsupport::reapedWithin(pid_, 5s)) {
        ::kill(pid_, SIGKILL);
        // SIGKILL cannot be caught or ignored, so this second wait is for a child that did not end
        // on SIGTERM.
        testsupport::reapedWithin(pid_, 5s);
    }
    pid_ = -1;
}

// Each call opens a new connection, so it shows the exporter's state at that moment. If the
// exporter has died since its start, httpGet() throws.
std::string NodeExporter::scrape() const {
    const HttpAnswer answer = httpGet(port_, "/metrics");
    if (answer.status != 200) {
        throw std::runtime_error("GET /metrics on 127.0.0.1:" + std::to_string(port_) +
                                 " answered " + std::to_string(answer.status) + ": " + answer.body);
    }
    return answer.body;
}

} // namespace quellrec::supervision
