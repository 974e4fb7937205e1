#include "instrument/exceptions.h"
#include "instrument/objects.h"
#include "testsupport/simulator_session.h"

#include <lumvex/hw.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace {

using namespace Lumvex::Hardware;
using quellrec::testsupport::SimulatorSession;

// A scenario whose device-list update leaves the given status (and text).
nlohmann::json updateLeaves(std::int32_t status, const std::optional<std::string>& text) {
    nlohmann::json fault = {{"function", "lumvex_hw_devicelist_update"}, {"status", status}};
    if (text) {
        fault["status_text"] = *text;
    }
    return {{"faults", {fault}}};
}

struct StatusCase {
    std::int32_t status;
    std::optional<std::string> libraryText;
    std::type_index type;
    std::string message;
};

template <class E>
StatusCase listed(std::int32_t status, const char* message) {
    // The library's own text must never become the message of a listed class.
    return {status, "text of the library", typeid(E), message};
}

StatusCase plain(std::int32_t status, std::optional<std::string> text) {
    const std::string message = text.value_or("");
    return {status, std::move(text), typeid(Exception), message};
}

TEST(StatusCheck, NegativeStatusThrowsItsClassWithFixedMessageAndStatus) {
    const StatusCase cases[] = {
        listed<UnsuccessfulException>(-1, "Unsuccessful"),
        listed<NotSupportedException>(-2, "Not supported"),
        listed<InvalidHandleException>(-3, "Invalid handle"),
        listed<InvalidValueException>(-4, "Invalid value"),
        listed<InvalidChannelException>(-5, "Invalid channel"),
        listed<InvalidTriggerSourceException>(-6, "Invalid trigger source"),
        listed<InvalidDeviceTypeException>(-7, "Invalid device type"),
        listed<InvalidDeviceIndexException>(-8, "Invalid device index"),
        listed<InvalidProductIDException>(-9, "Invalid product id"),
        listed<InvalidDeviceSerialNumberException>(-10, "Invalid device serialnumber"),
        listed<ObjectGoneException>(-11, "Object gone"),
        listed<InternalAddressException>(-12, "Internal address"),
        listed<NotControllableException>(-13, "Not controllable"),
        listed<BitErrorException>(-14, "Bit error"),
        listed<NoAcknowledgeException>(-15, "No acknowledge"),
        listed<InvalidContainedDeviceSerialNumberException>(
            -16, "Invalid contained device serialnumber"),
        listed<InvalidInputException>(-17, "Invalid input"),
        listed<InvalidOutputException>(-18, "Invalid output"),
        listed<NotAvailableException>(-20, "Not available"),
        listed<InvalidFirmwareException>(-21, "Invalid firmware"),
        listed<InvalidIndexException>(-22, "Invalid index"),
        listed<InvalidEepromException>(-23, "Invalid eeprom"),
        listed<InitializationFailedException>(-24, "Initialization failed"),
        listed<LibraryNotInitializedException>(-25, "Library not initialized"),
        listed<NoTriggerEnabledException>(-26, "No trigger enabled"),
        listed<SynchronizationFailedException>(-29, "Synchronization failed"),
        listed<InvalidQX78CombinedDeviceException>(-30, "Invalid qx78 combined device"),
        listed<MeasurementRunningException>(-31, "Measurement running"),
        listed<WirelesstriggermodulenotconnectedException>(-32,
                                                           "Wirelesstriggermodulenotconnected"),
        listed<InitializationError10001Exception>(-10001, "Initialization error 10001"),
        listed<InitializationError10002Exception>(-10002, "Initialization error 10002"),
        listed<InitializationError10003Exception>(-10003, "Initialization error 10003"),
        listed<InitializationError10004Exception>(-10004, "Initialization error 10004"),
        listed<InitializationError10005Exception>(-10005, "Initialization error 10005"),
        listed<InitializationError10006Exception>(-10006, "Initialization error 10006"),
        listed<InitializationError10007Exception>(-10007, "Initialization error 10007"),
        // Gaps and codes outside the two ranges: the library's text, null as empty.
        plain(-19, "status minus nineteen"),
        plain(-27, "status minus twenty-seven"),
        plain(-28, "status minus twenty-eight"),
        plain(-33, std::nullopt),
        plain(-10000, "status minus ten thousand"),
        plain(-10008, "status minus ten thousand and eight"),
        plain(std::numeric_limits<std::int32_t>::min(), "lowest status"),
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status));
        SimulatorSession session(updateLeaves(c.status, c.libraryText));
        lumvex_hw_devicelist_update();
        ASSERT_EQ(lumvex_hw_get_last_status(), c.status) << "the scenario did not take";
        try {
            checkLastStatus();
            ADD_FAILURE() << "nothing thrown";
        } catch (const Exception& e) {
            EXPECT_EQ(std::type_index(typeid(e)), c.type) << typeid(e).name();
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.status, c.status);
        }
        // The check leaves the library's status as it was.
        EXPECT_EQ(lumvex_hw_get_last_status(), c.status);
    }
}

TEST(StatusCheck, OnlyStatusOneCountsAsClipped) {
    struct Case {
        std::int32_t status;
        bool clipped;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, false}, {-5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status));
        SimulatorSession session(updateLeaves(c.status, std::nullopt));
        lumvex_hw_devicelist_update();
        ASSERT_EQ(lumvex_hw_get_last_status(), c.status);
        if (c.status >= 0) {
            EXPECT_NO_THROW(checkLastStatus());
        }
        if (!c.clipped) {
            EXPECT_NO_THROW(checkValueClipped());
            continue;
        }
        try {
            checkValueClipped();
            ADD_FAILURE() << "nothing thrown";
        } catch (const Exception& e) {
            EXPECT_EQ(std::type_index(typeid(e)), std::type_index(typeid(ValueClippedException)));
            EXPECT_STREQ(e.what(), "ValueClipped");
            EXPECT_EQ(e.status, 1);
        }
    }
}

// Which of the driver's two kinds of handler a failure reaches first.
enum class Handler { hardware, standardOnly, none };

template <class Operation>
Handler caughtBy(Operation operation) {
    try {
        operation();
        return Handler::none;
    } catch (const Exception&) {
        return Handler::hardware;
    } catch (const std::exception&) {
        return Handler::standardOnly;
    }
}

Handler checksAfterStatus(std::int32_t status) {
    SimulatorSession session(updateLeaves(status, "text of the library"));
    lumvex_hw_devicelist_update();
    return caughtBy([] {
        checkLastStatus();
        checkValueClipped();
    });
}

TEST(StatusCheck, HardwareHandlerCatchesStatusExceptionsOnly) {
    EXPECT_EQ(checksAfterStatus(-5), Handler::hardware);
    EXPECT_EQ(checksAfterStatus(-19), Handler::hardware);
    EXPECT_EQ(checksAfterStatus(1), Handler::hardware); // ValueClippedException
    EXPECT_EQ(checksAfterStatus(2), Handler::none);
    // A failing object I/O call is no status failure.
    SimulatorSession session(
        nlohmann::json{{"faults", {{{"function", "lumvex_hw_object_io"}, {"status", -1}}}}});
    EXPECT_EQ(caughtBy([] { setLibraryIoFlag(true); }), Handler::standardOnly);
}

} // namespace
