#include "failure/explanation.h"
#include "instrument/checked_call.h"
#include "testsupport/simulator_session.h"

#include <lumvex/hw.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>

namespace {

using namespace Lumvex::Hardware;
using quellrec::failure::explanationOf;
using quellrec::testsupport::SimulatorSession;

// An oscilloscope with a record length limit, opened on a fresh session.
class CheckedCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumvex_hw_devicelist_update();
        const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(0);
        scope = lumvex_hw_devicelistitem_open_oscilloscope(item);
        ASSERT_NE(scope, 0u);
    }

    SimulatorSession session{
        nlohmann::json{{"devices", {{{"max_record_length", 5000}, {"record_length", 1000}}}},
                       {"faults",
                        {{{"function", "lumvex_hw_oscilloscope_start"},
                          {"status", -11},
                          {"status_text", "Device gone"}},
                         {{"function", "lumvex_hw_oscilloscope_stop"}, {"status", -33}}}}}};
    lumvex_hw_handle scope = 0;
};

// Whether a caught exception is of class E (the object thrown derives from it and carries the
// explanation beside it).
template <class E>
bool isA(const Exception& error) {
    return dynamic_cast<const E*>(&error) != nullptr;
}

// A status without a class of its own: no listed class.
bool unlisted(const Exception& error) {
    return !isA<InvalidValueException>(error) && !isA<ValueClippedException>(error);
}

struct FailedCall {
    const char* label;
    std::function<void(lumvex_hw_handle)> call;
    bool (*ofClass)(const Exception&);
    std::int32_t status;
    const char* message;
    std::string explanation; // "HANDLE" stands for the oscilloscope's handle
};

// A failed call raises the exception of its status with the class's own message, and its
// explanation names the call with its arguments, what it returned and the status.
TEST_F(CheckedCallTest, AFailedCallIsExplainedByTheCall) {
    const FailedCall cases[] = {
        {"a call without a result; the library's text is not the class's",
         [](lumvex_hw_handle h) { checkedCall(lumvex_hw_oscilloscope_start, h); },
         isA<ObjectGoneException>, -11, "Object gone",
         "lumvex_hw_oscilloscope_start(HANDLE), status -11 \"Device gone\""},
        {"a record length of 0",
         [](lumvex_hw_handle h) { checkedCall(lumvex_hw_oscilloscope_set_record_length, h, 0); },
         isA<InvalidValueException>, -4, "Invalid value",
         "lumvex_hw_oscilloscope_set_record_length(HANDLE, 0) returned 0, status -4"},
        {"a range of -4",
         [](lumvex_hw_handle h) {
             checkedCall(lumvex_hw_oscilloscope_channel_set_range, h, std::uint16_t{0}, -4.0);
         },
         isA<InvalidValueException>, -4, "Invalid value",
         "lumvex_hw_oscilloscope_channel_set_range(HANDLE, 0, -4) returned 0, status -4"},
        {"a flag on a channel that is not there",
         [](lumvex_hw_handle h) {
             checkedCall(lumvex_hw_oscilloscope_channel_set_enabled, h, std::uint16_t{5}, true);
         },
         isA<InvalidChannelException>, -5, "Invalid channel",
         "lumvex_hw_oscilloscope_channel_set_enabled(HANDLE, 5, true) returned false, status -5"},
        {"pointers left out",
         [](lumvex_hw_handle h) {
             checkedCall(lumvex_hw_oscilloscope_get_data_raw, h, static_cast<void**>(nullptr),
                         std::uint16_t{1}, std::uint64_t{0}, std::uint64_t{100});
         },
         isA<InvalidValueException>, -4, "Invalid value",
         "lumvex_hw_oscilloscope_get_data_raw(HANDLE, 1, 0, 100) returned 0, status -4"},
        {"a status without a class and without a text",
         [](lumvex_hw_handle h) { checkedCall(lumvex_hw_oscilloscope_stop, h); }, unlisted, -33, "",
         "lumvex_hw_oscilloscope_stop(HANDLE), status -33"},
        {"a clipped setting where it is refused",
         [](lumvex_hw_handle h) {
             checkedClippedCall(lumvex_hw_oscilloscope_set_record_length, h,
                                std::uint64_t{100000000});
         },
         isA<ValueClippedException>, 1, "ValueClipped",
         "lumvex_hw_oscilloscope_set_record_length(HANDLE, 100000000) returned 5000, status 1 "
         "\"Value clipped\""},
    };
    for (const FailedCall& c : cases) {
        SCOPED_TRACE(c.label);
        std::string expected = c.explanation;
        expected.replace(expected.find("HANDLE"), 6, std::to_string(scope));
        try {
            c.call(scope);
            ADD_FAILURE() << "nothing thrown";
        } catch (const Exception& e) {
            EXPECT_TRUE(c.ofClass(e)) << typeid(e).name();
            EXPECT_EQ(e.status, c.status);
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(explanationOf(e), expected);
        }
    }
}

TEST_F(CheckedCallTest, ASuccessfulCallReturnsItsResult) {
    EXPECT_EQ(checkedCall(lumvex_hw_oscilloscope_set_record_length, scope, std::uint64_t{2000}),
              2000u);
    // Clipped, but only the refusing form refuses it.
    EXPECT_EQ(checkedCall(lumvex_hw_oscilloscope_set_record_length, scope, std::uint64_t{6000}),
              5000u);
    EXPECT_EQ(
        checkedClippedCall(lumvex_hw_oscilloscope_set_record_length, scope, std::uint64_t{3000}),
        3000u);
}

} // namespace
