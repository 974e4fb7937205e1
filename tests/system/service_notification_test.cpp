// The logger under a service manager: what reaches a notification socket of the test's own
// (ready, status texts, watchdog pings, stopping), and the history on standard error with
// the journal's priorities when standard error is the journal.

#include "tests/system/system_expectations.h"
#include "testsupport/datagram_socket.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace quellrec::systest;
using quellrec::testsupport::BoundDatagramSocket;

namespace {

// The watchdog interval the tests ask for; the logger must ping at least every half of it.
constexpr auto watchdogInterval = 1000ms;
constexpr auto halfInterval = watchdogInterval / 2;

struct Notification {
    std::chrono::nanoseconds
        arrived; // the kernel's receive time, or the time of reading (CLOCK_REALTIME)
    std::string text;
};

// A service manager's notification socket: an AF_UNIX datagram socket bound in the
// workspace, read all the time by a thread of its own as a service manager would (the
// kernel queues only a few datagrams; a full queue blocks the sender). Each datagram keeps
// the kernel's time of arrival, so the gaps between pings do not depend on when the thread
// got to read them.
class NotifySocket {
public:
    explicit NotifySocket(const Workspace& workspace) : socket_(workspace.file("notify")) {
        // Where the kernel gives no time stamps (an emulator may not), the time of reading.
        const int on = 1;
        static_cast<void>(::setsockopt(socket_.fd(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on));
        reader_ = std::jthread([this](std::stop_token stop) { receive(stop); });
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;
    ~NotifySocket() {
        reader_.request_stop();
        reader_.join();
    }

    const std::string& path() const { return socket_.path(); }

    // Everything that arrived so far, in order of arrival.
    std::vector<Notification> read() {
        const std::lock_guard lock(mutex_);
        drain();
        return received_;
    }

    // True once `text` has arrived.
    bool has(const std::string& text) {
        const std::vector<Notification> all = read();
        return std::any_of(all.begin(), all.end(),
                           [&](const Notification& n) { return n.text == text; });
    }

private:
    void receive(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            pollfd ready{socket_.fd(), POLLIN, 0};
            if (::poll(&ready, 1, 20) > 0) {
                const std::lock_guard lock(mutex_);
                drain();
            }
        }
    }

    // Takes in what is queued; called with the mutex held.
    void drain() {
        for (;;) {
            char data[4096];
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            iovec part{data, sizeof data};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t size = ::recvmsg(socket_.fd(), &message, MSG_DONTWAIT);
            if (size < 0) {
                return;
            }
            Notification notification{std::chrono::system_clock::now().time_since_epoch(),
                                      std::string(data, static_cast<std::size_t>(size))};
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
                 header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec time{};
                    std::memcpy(&time, CMSG_DATA(header), sizeof time);
                    notification.arrived =
                        std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
                }
            }
            received_.push_back(std::move(notification));
        }
    }

    BoundDatagramSocket socket_;
    std::mutex mutex_;
    std::vector<Notification> received_;
    std::jthread reader_;
};

RunOptions underServiceManager(const NotifySocket& socket, bool watchdog = true) {
    RunOptions options;
    options.environment["NOTIFY_SOCKET"] = socket.path();
    // Empty values remove a caller's own: the test decides.
    options.environment["WATCHDOG_USEC"] =
        watchdog ? std::to_string(std::chrono::microseconds(watchdogInterval).count()) : "";
    options.environment["WATCHDOG_PID"] = "";
    options.environment["JOURNAL_STREAM"] = "";
    return options;
}

std::vector<std::string> texts(const std::vector<Notification>& all, const std::string& prefix) {
    std::vector<std::string> found;
    for (const Notification& n : all) {
        if (n.text.rfind(prefix, 0) == 0) {
            found.push_back(n.text.substr(prefix.size()));
        }
    }
    return found;
}

std::vector<std::chrono::nanoseconds> pingTimes(const std::vector<Notification>& all) {
    std::vector<std::chrono::nanoseconds> times;
    for (const Notification& n : all) {
        if (n.text == "WATCHDOG=1") {
            times.push_back(n.arrived);
        }
    }
    return times;
}

// Index of the first notification that is `text`, or the count when none is.
std::size_t indexOf(const std::vector<Notification>& all, const std::string& text) {
    return static_cast<std::size_t>(
        std::find_if(all.begin(), all.end(),
                     [&](const Notification& n) { return n.text == text; }) -
        all.begin());
}

std::chrono::milliseconds inMilliseconds(std::chrono::nanoseconds time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time);
}

const std::vector<std::string> normalRecords = {"Looking for hardware", "Found awg : SIM-AWG",
                                                "Found scope : SIM-SCOPE", "Measuring"};

// The instruments appear only at the second look, 2 seconds after the start; the logger
// measures until the interrupt.
TEST(ServiceNotification, ReadyBeforeTheInstrumentsStatusTextsPingsAndStopping) {
    Workspace workspace;
    Json scenario = quickScenario();
    scenario["attach_after_updates"] = 1;
    workspace.writeScenarioAndSettings(scenario);
    NotifySocket socket(workspace);
    LoggerProcess logger(workspace, underServiceManager(socket));
    ASSERT_TRUE(logger.waitUntil([&] { return socket.has("STATUS=Measuring"); }, 10s));
    // Measuring for a few watchdog periods before the stop.
    std::this_thread::sleep_for(watchdogInterval);
    logger.interrupt();
    const RunResult result = logger.wait();
    expectExit(result, 0);

    const std::vector<Notification> all = socket.read();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().text, "READY=1");
    EXPECT_EQ(texts(all, "STATUS="), normalRecords);
    EXPECT_EQ(texts(all, "STATUS=").back(), record(workspace.status()).text);
    // Ready while the device list was still empty: the instruments came 2 s later.
    const std::size_t ready = indexOf(all, "READY=1");
    const std::size_t found = indexOf(all, "STATUS=Found awg : SIM-AWG");
    ASSERT_LT(found, all.size());
    EXPECT_GE(inMilliseconds(all[found].arrived - all[ready].arrived), 1500ms);
    EXPECT_EQ(all.back().text, "STOPPING=1");
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const Notification& n) { return n.text == "STOPPING=1"; }),
              1);

    // Pings from the start until the stop, while waiting for the instruments and measuring,
    // never more than half the interval apart.
    std::vector<std::chrono::nanoseconds> pings = pingTimes(all);
    ASSERT_GE(pings.size(), 8u);
    EXPECT_LE(inMilliseconds(pings.front() - all[ready].arrived), halfInterval);
    pings.push_back(all.back().arrived);
    for (std::size_t index = 1; index < pings.size(); ++index) {
        EXPECT_LE(inMilliseconds(pings[index] - pings[index - 1]), halfInterval)
            << "before ping " << index;
    }
    // Nor much more often than every quarter interval: the polls come every 10 ms, and a
    // ping for each would flood the service manager.
    for (std::size_t index = 1; index + 1 < pings.size(); ++index) {
        EXPECT_GE(inMilliseconds(pings[index] - pings[index - 1]), watchdogInterval / 4 - 50ms)
            << "before ping " << index;
    }
    EXPECT_GE(workspace.stored().size(), 2u);
}

// The watchdog's pings come from the logger's own loops: a hardware call that hangs stops
// them until it returns, and the data wait in between (60 polls, longer than half the
// interval) keeps pinging.
TEST(ServiceNotification, AHungReadStopsThePings) {
    constexpr double hang = 2.0;
    Workspace workspace;
    Json scenario = withFault(
        quickScenario(),
        {{"function", "lumvex_hw_oscilloscope_get_data_raw"}, {"call", 2}, {"delay_s", hang}});
    scenario["devices"][1]["data_ready_after_polls"] = 60;
    workspace.writeScenarioAndSettings(scenario);
    NotifySocket socket(workspace);
    LoggerProcess logger(workspace, underServiceManager(socket));
    // Three reads: one before the hang, the hung one, one after it.
    ASSERT_TRUE(logger.waitUntil([&] { return workspace.stored().size() >= 3; }, 15s));
    logger.interrupt();
    expectExit(logger.wait(), 0);

    const std::vector<std::chrono::nanoseconds> pings = pingTimes(socket.read());
    ASSERT_GE(pings.size(), 2u);
    std::vector<std::chrono::milliseconds> longGaps;
    for (std::size_t index = 1; index < pings.size(); ++index) {
        const auto gap = inMilliseconds(pings[index] - pings[index - 1]);
        if (gap > halfInterval) {
            longGaps.push_back(gap);
        }
    }
    ASSERT_EQ(longGaps.size(), 1u) << "only the hung call stops the pings";
    EXPECT_GE(longGaps[0], std::chrono::milliseconds(static_cast<int>(hang * 1000) - 100));
    EXPECT_LT(longGaps[0], std::chrono::milliseconds(static_cast<int>(hang * 1000) + 500));
    EXPECT_GT(pings.back(),
              pings.front() + std::chrono::milliseconds(static_cast<int>(hang * 1000)))
        << "pings again after the hung call";
}

struct NoWatchdog {
    const char* label;
    std::map<std::string, std::string> environment;
};

void PrintTo(const NoWatchdog& c, std::ostream* out) {
    *out << c.label;
}

class WithoutWatchdog : public testing::TestWithParam<NoWatchdog> {};

// Without a watchdog for this process the logger tells the rest, but never pings.
TEST_P(WithoutWatchdog, NoPings) {
    Workspace workspace;
    workspace.writeScenarioAndSettings(quickScenario());
    NotifySocket socket(workspace);
    RunOptions options = underServiceManager(socket, false);
    for (const auto& [key, value] : GetParam().environment) {
        options.environment[key] = value;
    }
    LoggerProcess logger(workspace, options);
    ASSERT_TRUE(logger.waitUntil([&] { return socket.has("STATUS=Measuring"); }, 10s));
    std::this_thread::sleep_for(watchdogInterval);
    logger.interrupt();
    expectExit(logger.wait(), 0);
    const std::vector<Notification> all = socket.read();
    EXPECT_EQ(texts(all, "READY="), std::vector<std::string>{"1"});
    EXPECT_EQ(texts(all, "STATUS="), normalRecords);
    EXPECT_EQ(texts(all, "STOPPING="), std::vector<std::string>{"1"});
    EXPECT_EQ(pingTimes(all).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutWatchdog,
    testing::Values(NoWatchdog{"NotAskedFor", {}},
                    // The service manager asked another process (a wrapper's) for pings.
                    NoWatchdog{"AskedOfAnotherProcess",
                               {{"WATCHDOG_USEC", "1000000"}, {"WATCHDOG_PID", "1"}}}),
    [](const auto& info) { return std::string(info.param.label); });

enum class Stream { unset, standardError, otherFile };

struct JournalCase {
    const char* label;
    Stream stream;
    bool journal; // standard error is the journal, which gets the history
};

void PrintTo(const JournalCase& c, std::ostream* out) {
    *out << c.label;
}

class History : public testing::TestWithParam<JournalCase> {};

// A run that fails at its second measurement. In the journal every record is a line with its
// priority, the failure's with its explanation; elsewhere standard error gets none of it. The
// status file holds the last record as always, and the service manager's status the failure.
TEST_P(History, EveryRecordIsALineInTheJournalOnly) {
    Workspace workspace;
    workspace.writeScenarioAndSettings(
        withFault(quickScenario(),
                  {{"function", "lumvex_hw_oscilloscope_start"}, {"call", 2}, {"status", -11}}));
    NotifySocket socket(workspace);
    RunOptions options = underServiceManager(socket, false);
    if (GetParam().stream == Stream::standardError) {
        options.journal = true;
    } else if (GetParam().stream == Stream::otherFile) {
        std::ofstream(workspace.file("elsewhere.txt")).close();
        options.environment["JOURNAL_STREAM"] = journalStreamOf(workspace.file("elsewhere.txt"));
    }
    const RunResult result = runLogger(workspace, options);
    expectExit(result, 1);

    const Record last = record(workspace.status());
    ASSERT_EQ(last.level, "ERROR");
    ASSERT_EQ(last.value, "Object gone");
    EXPECT_EQ(result.err,
              GetParam().journal
                  ? measuringHistory() +
                        errorLine(last.value,
                                  withHandles("lumvex_hw_oscilloscope_start({scope}), status -11",
                                              workspace))
                  : "");
    // The file itself: the one record, exactly as without the history.
    const Json expected = {
        {"STATUS", "ERROR"},
        {"LMID", "1050071"},
        {"TEXT", last.text},
        {"VALUES", Json::array({Json::array(), {{"INDEX", "0"}, {"VALUE", last.value}}})}};
    EXPECT_EQ(workspace.status(), expected);
    const std::vector<std::string> statuses = texts(socket.read(), "STATUS=");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), last.text);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, History,
    testing::Values(JournalCase{"NoJournal", Stream::unset, false},
                    JournalCase{"StandardErrorIsTheJournal", Stream::standardError, true},
                    // Started from a service but redirected elsewhere.
                    JournalCase{"JournalIsAnotherFile", Stream::otherFile, false}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
