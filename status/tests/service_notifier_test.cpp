#include "status/service_notifier.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/datagram_socket.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace quellrec::status;
using quellrec::testsupport::BoundDatagramSocket;
using quellrec::testsupport::TempDir;
using namespace std::chrono_literals;

// The environment a service manager gives its service, set for one test and taken back.
class ServiceEnvironment {
public:
    ServiceEnvironment(const std::string& socket, const char* watchdogMicroseconds,
                       const std::string& watchdogPid) {
        set("NOTIFY_SOCKET", socket.empty() ? nullptr : socket.c_str());
        set("WATCHDOG_USEC", watchdogMicroseconds);
        set("WATCHDOG_PID", watchdogPid.empty() ? nullptr : watchdogPid.c_str());
    }
    ServiceEnvironment(const ServiceEnvironment&) = delete;
    ServiceEnvironment& operator=(const ServiceEnvironment&) = delete;
    ~ServiceEnvironment() {
        for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"}) {
            ::unsetenv(name);
        }
    }

private:
    static void set(const char* name, const char* value) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
};

// The service manager's end: a datagram socket bound in the test's directory.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : socket_(path) {}

    // What is queued: sd_notify has sent it before it returns.
    std::vector<std::string> take() const {
        std::vector<std::string> received;
        char data[4096];
        for (;;) {
            const ssize_t size = ::recv(socket_.fd(), data, sizeof data, MSG_DONTWAIT);
            if (size < 0) {
                return received;
            }
            received.emplace_back(data, static_cast<std::size_t>(size));
        }
    }

private:
    BoundDatagramSocket socket_;
};

class ServiceNotifierTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = (dir.path() / "notify").string();
    NotifySocket socket{path};
    std::string ownPid = std::to_string(::getpid());
};

TEST_F(ServiceNotifierTest, SendsTheStatesAndOneLineOfStatus) {
    const ServiceEnvironment environment(path, nullptr, "");
    ServiceNotifier notifier;
    notifier.ready();
    // A line break would start a second assignment.
    notifier.status("Exceptionfirst\nsecond");
    notifier.keepAlive();
    notifier.stopping();
    EXPECT_EQ(socket.take(),
              (std::vector<std::string>{"READY=1", "STATUS=Exceptionfirst second", "STOPPING=1"}));
    EXPECT_EQ(notifier.pingPeriod(), ServiceNotifier::Clock::duration::zero());
}

TEST_F(ServiceNotifierTest, PingsAtMostOncePerQuarterOfTheInterval) {
    const ServiceEnvironment environment(path, "400000", ownPid);
    ServiceNotifier notifier;
    EXPECT_EQ(notifier.pingPeriod(), 100ms);
    // The first call pings at once, the calls right after it not.
    for (int call = 0; call < 5; ++call) {
        notifier.keepAlive();
    }
    EXPECT_EQ(socket.take(), std::vector<std::string>{"WATCHDOG=1"});
    std::this_thread::sleep_for(110ms);
    notifier.keepAlive();
    notifier.keepAlive();
    EXPECT_EQ(socket.take(), std::vector<std::string>{"WATCHDOG=1"});
}

struct NoWatchdogCase {
    const char* label;
    const char* watchdogMicroseconds;
    bool ownPid;
    bool socket;
};

// Each leaves the logger without pings; outside a service manager it sends nothing at all.
TEST_F(ServiceNotifierTest, PingsOnlyWhenTheWatchdogIsAskedOfThisProcess) {
    const NoWatchdogCase cases[] = {
        {"no interval", nullptr, true, true},
        {"interval of another process", "400000", false, true},
        {"zero interval", "0", true, true},
        {"malformed interval", "soon", true, true},
        {"no notification socket", "400000", true, false},
    };
    for (const NoWatchdogCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ServiceEnvironment environment(c.socket ? path : "", c.watchdogMicroseconds,
                                             c.ownPid ? ownPid : "1");
        ServiceNotifier notifier;
        EXPECT_EQ(notifier.pingPeriod(), ServiceNotifier::Clock::duration::zero());
        notifier.keepAlive();
        notifier.ready();
        const std::vector<std::string> received = socket.take();
        EXPECT_EQ(received,
                  c.socket ? std::vector<std::string>{"READY=1"} : std::vector<std::string>{});
    }
}

} // namespace
