#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Lumvex::Hardware {

// A failed hardware-library call: the library's status code and a text naming
// the failure.
class Exception : public std::runtime_error {
public:
    Exception(const std::string& message, std::int32_t status);
    std::int32_t status;
};

// Every error status the program has its own class for: X(status, class, message).
// The class declarations below and the lookup of checkLastStatus are both made
// from this one list, so a code cannot get a class without a lookup entry.
#define LUMVEX_HARDWARE_STATUS_EXCEPTIONS(X)                                                       \
    X(-1, UnsuccessfulException, "Unsuccessful")                                                   \
    X(-2, NotSupportedException, "Not supported")                                                  \
    X(-3, InvalidHandleException, "Invalid handle")                                                \
    X(-4, InvalidValueException, "Invalid value")                                                  \
    X(-5, InvalidChannelException, "Invalid channel")                                              \
    X(-6, InvalidTriggerSourceException, "Invalid trigger source")                                 \
    X(-7, InvalidDeviceTypeException, "Invalid device type")                                       \
    X(-8, InvalidDeviceIndexException, "Invalid device index")                                     \
    X(-9, InvalidProductIDException, "Invalid product id")                                         \
    X(-10, InvalidDeviceSerialNumberException, "Invalid device serialnumber")                      \
    X(-11, ObjectGoneException, "Object gone")                                                     \
    X(-12, InternalAddressException, "Internal address")                                           \
    X(-13, NotControllableException, "Not controllable")                                           \
    X(-14, BitErrorException, "Bit error")                                                         \
    X(-15, NoAcknowledgeException, "No acknowledge")                                               \
    X(-16, InvalidContainedDeviceSerialNumberException, "Invalid contained device serialnumber")   \
    X(-17, InvalidInputException, "Invalid input")                                                 \
    X(-18, InvalidOutputException, "Invalid output")                                               \
    X(-20, NotAvailableException, "Not available")                                                 \
    X(-21, InvalidFirmwareException, "Invalid firmware")                                           \
    X(-22, InvalidIndexException, "Invalid index")                                                 \
    X(-23, InvalidEepromException, "Invalid eeprom")                                               \
    X(-24, InitializationFailedException, "Initialization failed")                                 \
    X(-25, LibraryNotInitializedException, "Library not initialized")                              \
    X(-26, NoTriggerEnabledException, "No trigger enabled")                                        \
    X(-29, SynchronizationFailedException, "Synchronization failed")                               \
    X(-30, InvalidQX78CombinedDeviceException, "Invalid qx78 combined device")                     \
    X(-31, MeasurementRunningException, "Measurement running")                                     \
    X(-32, WirelesstriggermodulenotconnectedException, "Wirelesstriggermodulenotconnected")        \
    X(-10001, InitializationError10001Exception, "Initialization error 10001")                     \
    X(-10002, InitializationError10002Exception, "Initialization error 10002")                     \
    X(-10003, InitializationError10003Exception, "Initialization error 10003")                     \
    X(-10004, InitializationError10004Exception, "Initialization error 10004")                     \
    X(-10005, InitializationError10005Exception, "Initialization error 10005")                     \
    X(-10006, InitializationError10006Exception, "Initialization error 10006")                     \
    X(-10007, InitializationError10007Exception, "Initialization error 10007")

// One class per listed status; its message is its own fixed text, never the
// library's.
#define LUMVEX_HARDWARE_DECLARE_STATUS_EXCEPTION(status, name, message)                            \
    class name : public Exception {                                                                \
    public:                                                                                        \
        name();                                                                                    \
    };
LUMVEX_HARDWARE_STATUS_EXCEPTIONS(LUMVEX_HARDWARE_DECLARE_STATUS_EXCEPTION)
#undef LUMVEX_HARDWARE_DECLARE_STATUS_EXCEPTION

// Throws for a negative last status of the library: the listed class of the
// status, else a plain Exception with the library's status text. Zero and
// positive statuses (success and warnings) pass.
void checkLastStatus();

// Throws ValueClippedException when the last status is exactly 1 (value
// clipped). Called right after checkLastStatus has passed for the same call.
void checkValueClipped();

// Throws what the two checks throw for `status`: for a negative one the exception of
// checkLastStatus, for 1 ValueClippedException. The exception carries the explanation for the
// journal (failure/explanation.h): `call`, the call that left the status as callText shows
// it, then the status and the library's own text for it where that differs from the
// exception's.
[[noreturn]] void throwStatusOf(std::int32_t status, const std::string& call);

} // namespace Lumvex::Hardware

// A setting the instrument took only after clipping it to its limits.
class ValueClippedException : public Lumvex::Hardware::Exception {
public:
    ValueClippedException();
};
