// Faults of the scenario: by call number, by device, status, text, returns, signal, delay.
#include "sim_fixture.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace {

using Faults = SimTest;

// The fault's call number counts calls of its own function. Three starts are made and the status
// is noted after each, so a fault on call 2 must give 0, -11, 0.
TEST_F(Faults, MatchTheNthCallOfTheFunctionOnly) {
    start(R"({"devices": [{"data_ready_after_polls": 0}],
              "faults": [{"function": "lumvex_hw_oscilloscope_start", "call": 2,
                          "status": -11}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    std::vector<std::int32_t> statuses;
    for (int i = 0; i < 3; ++i) {
        // The stops must not advance the starts' count: if both functions shared one, the first
        // start would already be call 2 and the list would begin with -11.
        lumvex_hw_oscilloscope_stop(scope);
        lumvex_hw_oscilloscope_start(scope);
        statuses.push_back(lumvex_hw_get_last_status());
    }
    EXPECT_EQ(statuses, (std::vector<std::int32_t>{0, -11, 0}));
    EXPECT_STREQ(lumvex_hw_get_last_status_str(), "Success");
}

// A fault without a call number applies to every call of its function, one with a number to that
// call alone; the two faults here show both. In either case the caller gets 0 and the instrument
// keeps its state.
TEST_F(Faults, NegativeStatusChangesNothingAndReturnsZero) {
    start(R"({"faults": [
        {"function": "lumvex_hw_oscilloscope_set_record_length", "status": -4},
        {"function": "lumvex_hw_device_get_name", "call": 1, "status": -15}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_record_length(scope, 500), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -4);
    EXPECT_STREQ(lumvex_hw_get_last_status_str(), "Invalid value");
    // The getter has no fault, so it shows the length really in force: still the 10000 from
    // before, not the refused 500.
    EXPECT_EQ(lumvex_hw_oscilloscope_get_record_length(scope), 10000u);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_record_length(scope, 600), 0u); // every call

    char name[16];
    // The filling tells an untouched buffer from one that was merely emptied: a terminator written
    // by the failing call would already change the first character.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(lumvex_hw_device_get_name(scope, name, sizeof name), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -15);
    EXPECT_EQ(name[0], 'x');
    // Call 2 is past the fault and returns 9, so the 0 above came from the fault and not from the
    // arguments.
    EXPECT_EQ(lumvex_hw_device_get_name(scope, name, sizeof name), 9u);
}

// The count runs over the calls on all devices, and the serial is compared only when the number
// fits. Call 2 falls on serial 1, so the fault never acts. Were calls counted for each device, the
// last one would be the second of serial 2 and fail with -14.
TEST_F(Faults, MatchOnlyTheGivenDeviceButCountEveryCall) {
    start(R"({"devices": [{"serial": 1}, {"serial": 2}],
              "faults": [{"function": "lumvex_hw_oscilloscope_get_record_length",
                          "serial": 2, "call": 2, "status": -14}]})");
    const lumvex_hw_handle first = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const lumvex_hw_handle second = open(1, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    lumvex_hw_oscilloscope_get_record_length(second); // call 1
    lumvex_hw_oscilloscope_get_record_length(first);  // call 2, other device
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_record_length(second), 10000u); // call 3
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);

    // The counterpart, in a fresh session with new handles: the same serial without a call number
    // does act, on serial 2 alone. This shows that the first half stayed quiet because of the
    // number, not because the serial failed to match.
    lumvex_hw_fini();
    start(R"({"devices": [{"serial": 1}, {"serial": 2}],
              "faults": [{"function": "lumvex_hw_oscilloscope_get_record_length",
                          "serial": 2, "status": -14}]})");
    const lumvex_hw_handle a = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const lumvex_hw_handle b = open(1, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_record_length(a), 10000u);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_record_length(b), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -14);
}

// A status of 0 or more lets the call do its work and return its own result, then replaces the
// status it left. Each setter is therefore followed by its getter, to show that the value was
// taken.
TEST_F(Faults, NonNegativeStatusDoesTheWorkThenLeavesTheStatus) {
    start(R"({"faults": [
        {"function": "lumvex_hw_oscilloscope_set_record_length", "status": 1},
        {"function": "lumvex_hw_oscilloscope_set_resolution", "status": 7,
         "status_text": "seven"},
        {"function": "lumvex_hw_oscilloscope_channel_set_range", "status": 0}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_record_length(scope, 500), 500u);
    EXPECT_EQ(lumvex_hw_get_last_status(), 1);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_record_length(scope), 500u);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_resolution(scope, 8), 8u);
    EXPECT_EQ(lumvex_hw_get_last_status(), 7);
    EXPECT_STREQ(lumvex_hw_get_last_status_str(), "seven");
    EXPECT_EQ(lumvex_hw_oscilloscope_get_resolution(scope), 8u);
    // Status 0 even where the call itself fails (channel 9 does not exist).
    lumvex_hw_oscilloscope_channel_set_range(scope, 9, 1.0);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
}

// The text is looked up in order: the fault's own for -19, the library's for -5, and null for -33,
// which has neither. Code that prints the text has to be ready for null.
TEST_F(Faults, StatusTextIsTheFaultsOrTheLibrarysOrNull) {
    start(R"({"faults": [
        {"function": "lumvex_hw_devicelist_update", "call": 1, "status": -19,
         "status_text": "custom text"},
        {"function": "lumvex_hw_devicelist_update", "call": 2, "status": -33},
        {"function": "lumvex_hw_devicelist_update", "call": 3, "status": -5}]})");
    lumvex_hw_devicelist_update();
    EXPECT_EQ(lumvex_hw_get_last_status(), -19);
    EXPECT_STREQ(lumvex_hw_get_last_status_str(), "custom text");
    lumvex_hw_devicelist_update();
    EXPECT_EQ(lumvex_hw_get_last_status(), -33);
    EXPECT_EQ(lumvex_hw_get_last_status_str(), nullptr);
    lumvex_hw_devicelist_update();
    EXPECT_STREQ(lumvex_hw_get_last_status_str(), "Invalid channel");
    // Failed updates did not count towards attaching the instruments.
    EXPECT_EQ(lumvex_hw_devicelist_get_count(), 0u);
    // The fourth update matches no fault, so it is the first to do its work, and the count goes
    // from 0 to 2.
    lumvex_hw_devicelist_update();
    EXPECT_EQ(lumvex_hw_devicelist_get_count(), 2u);
}

// A result given by the fault replaces only what the caller is told. Without a negative status the
// work is still done in full; with one, the given result takes the place of the usual 0.
TEST_F(Faults, ReturnsReplacesTheResult) {
    start(R"({"devices": [{"record_length": 100}], "faults": [
        {"function": "lumvex_hw_oscilloscope_get_data_raw", "returns": 60},
        {"function": "lumvex_hw_oscilloscope_set_sample_rate", "returns": 999900000},
        {"function": "lumvex_hw_oscilloscope_channel_get_data_raw_type", "returns": 64},
        {"function": "lumvex_hw_devicelist_get_count", "call": 1, "status": -2, "returns": 4},
        {"function": "lumvex_hw_oscilloscope_is_data_ready", "returns": true}]})");
    EXPECT_EQ(lumvex_hw_devicelist_get_count(), 4u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -2);
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_sample_rate(scope, 1e9), 999900000.0);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_sample_rate(scope), 1e9); // the work was done
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_get_data_raw_type(scope, 0), 64u);
    lumvex_hw_oscilloscope_start(scope);
    EXPECT_TRUE(lumvex_hw_oscilloscope_is_data_ready(scope));
    // The marker value shows which samples were written. Index 99 lies beyond the 60 samples
    // reported, so a change there proves that the whole record was delivered.
    std::vector<std::uint16_t> samples(100, 0xFFFF);
    void* buffers[] = {samples.data()};
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 100), 60u);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_NE(samples[99], 0xFFFF); // all 100 samples were still delivered
    lumvex_hw_fini();
    const auto records = trace();
    // Without this flag the test would pass on a trace that holds no such call, as the check
    // inside the loop would never run. The trace must show 60, the result the caller got, not the
    // 100 delivered.
    bool seen = false;
    for (const auto& r : records) {
        if (r["fn"] == "lumvex_hw_oscilloscope_get_data_raw") {
            EXPECT_EQ(r["ret"], 60);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
}

// These are globals because a lambda used as a signal handler cannot capture, and atomics because
// the handler interrupts the code that reads them.
std::atomic<int> signalsSeen{0};
std::atomic<int> statusInHandler{0};

TEST_F(Faults, SignalIsRaisedDuringTheCall) {
    struct sigaction action {};
    struct sigaction previous {};
    // The handler asks for the status while the faulted call is still running, which shows whether
    // the status was set before the signal was raised.
    action.sa_handler = [](int) {
        ++signalsSeen;
        statusInHandler = lumvex_hw_get_last_status();
    };
    sigemptyset(&action.sa_mask);
    // Without a handler SIGINT would end the test program, so the test stops here if installing it
    // fails. The previous action is kept and put back at the end for the tests that follow.
    ASSERT_EQ(sigaction(SIGINT, &action, &previous), 0);

    start(R"({"faults": [{"function": "lumvex_hw_oscilloscope_is_data_ready", "call": 2,
                          "signal": 2, "status": -31}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    lumvex_hw_oscilloscope_start(scope);
    lumvex_hw_oscilloscope_is_data_ready(scope);
    EXPECT_EQ(signalsSeen, 0);
    lumvex_hw_oscilloscope_is_data_ready(scope);
    // Delivered before the call returned, after the call left its status.
    EXPECT_EQ(signalsSeen, 1);
    EXPECT_EQ(statusInHandler, -31);
    lumvex_hw_oscilloscope_is_data_ready(scope);
    EXPECT_EQ(signalsSeen, 1);
    sigaction(SIGINT, &previous, nullptr);
}

// A delayed call: how long the call took, what it left and what it returned.
struct DelayCase {
    const char* name;
    // Pasted directly behind the delay's number, so it is either empty or starts with a comma.
    const char* fault; // the keys after "function" and "delay_s"
    std::int32_t status;
    std::uint64_t returned;
};

// GoogleTest finds this by the argument's type and prints a failing case by its name instead of
// its bytes.
void PrintTo(const DelayCase& c, std::ostream* out) {
    *out << c.name;
}

class DelayedCall : public SimTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayedCall, SleepsFirstThenBehavesAsTheOtherKeysSay) {
    const DelayCase c = GetParam();
    start(std::string(R"({"devices": [{"record_length": 100}], "faults": [
        {"function": "lumvex_hw_oscilloscope_get_data_raw", "call": 2, "delay_s": 0.25)") +
          c.fault + "}]}");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    lumvex_hw_oscilloscope_start(scope);
    ASSERT_TRUE(lumvex_hw_oscilloscope_is_data_ready(scope));
    std::vector<std::uint16_t> samples(100, 0xFFFF);
    void* buffers[] = {samples.data()};

    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 100), 100u);
    EXPECT_LT(secondsSince(begin), 0.2); // the first call is not matched
    // The first read overwrote the markers; without a refill, a delayed call that delivers nothing
    // would seem to have delivered samples.
    samples.assign(100, 0xFFFF);

    begin = std::chrono::steady_clock::now();
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 100), c.returned);
    EXPECT_GE(secondsSince(begin), 0.25);
    EXPECT_EQ(lumvex_hw_get_last_status(), c.status);
    // With a negative status nothing is delivered; otherwise the samples are.
    EXPECT_EQ(samples[99] == 0xFFFF, c.status < 0);
}

// No name generator is passed, as these names hold spaces, which GoogleTest does not allow in test
// names; the cases are numbered instead.
INSTANTIATE_TEST_SUITE_P(Cases, DelayedCall,
                         ::testing::Values(DelayCase{"delay alone", "", 0, 100},
                                           DelayCase{"with an error", R"(, "status": -20)", -20, 0},
                                           DelayCase{"with a warning and a result",
                                                     R"(, "status": 1, "returns": 7)", 1, 7}));

std::atomic<int> interruptsSeen{0};

TEST_F(Faults, AnInterruptDoesNotCutTheDelayShort) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = [](int) { ++interruptsSeen; };
    sigemptyset(&action.sa_mask); // no SA_RESTART: a plain sleep would end at the signal
    ASSERT_EQ(sigaction(SIGINT, &action, &previous), 0);
    start(R"({"faults": [{"function": "lumvex_hw_devicelist_update", "delay_s": 0.4}]})");

    // The signal has to reach the thread that sleeps in the call. Sent to the whole process, it
    // could be handled on the interrupter's thread and leave the sleep undisturbed.
    const pthread_t caller = pthread_self();
    std::thread interrupter([caller] {
        // Long enough for the call to be asleep, and well within its 0.4 s: a sleep that ended at
        // the signal would take about 0.1 s and fail the check below.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(caller, SIGINT);
    });
    const auto begin = std::chrono::steady_clock::now();
    lumvex_hw_devicelist_update();
    const double took = secondsSince(begin);
    // Joined after the time is taken, so the wait does not count, and before the old action
    // returns, so a late signal still meets the counting handler.
    interrupter.join();
    sigaction(SIGINT, &previous, nullptr);

    EXPECT_EQ(interruptsSeen, 1); // the handler ran during the call
    EXPECT_GE(took, 0.4);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_EQ(lumvex_hw_devicelist_get_count(), 2u); // and the call then did its work
}

TEST_F(Faults, InitAndFiniCanBeDelayed) {
    auto begin = std::chrono::steady_clock::now();
    start(R"({"faults": [{"function": "lumvex_hw_init", "delay_s": 0.15},
                         {"function": "lumvex_hw_fini", "delay_s": 0.15}]})");
    EXPECT_GE(secondsSince(begin), 0.15);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    begin = std::chrono::steady_clock::now();
    lumvex_hw_fini();
    EXPECT_GE(secondsSince(begin), 0.15);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    lumvex_hw_devicelist_update(); // finalised after the sleep
    EXPECT_EQ(lumvex_hw_get_last_status(), -25);
}

// A failed init leaves the library uninitialised: the next call gets -25, as it does after a fini.
TEST_F(Faults, InitCanBeMadeToFail) {
    start(R"({"faults": [{"function": "lumvex_hw_init", "status": -10003}]})");
    EXPECT_EQ(lumvex_hw_get_last_status(), -10003);
    lumvex_hw_devicelist_update();
    EXPECT_EQ(lumvex_hw_get_last_status(), -25);
}

} // namespace
