#include "status_codes.h"

#include <string>

namespace hwsim {

const char* statusText(std::int32_t code) {
    switch (code) {
    case 0:
        return "Success";
    case 1:
        return "Value clipped";
    case -1:
        return "Unsuccessful";
    case -2:
        return "Not supported";
    case -3:
        return "Invalid handle";
    case -4:
        return "Invalid value";
    case -5:
        return "Invalid channel";
    case -6:
        return "Invalid trigger source";
    case -7:
        return "Invalid device type";
    case -8:
        return "Invalid device index";
    case -9:
        return "Invalid product id";
    case -10:
        return "Invalid device serialnumber";
    case -11:
        return "Object gone";
    case -12:
        return "Internal address";
    case -13:
        return "Not controllable";
    case -14:
        return "Bit error";
    case -15:
        return "No acknowledge";
    case -16:
        return "Invalid contained device serialnumber";
    case -17:
        return "Invalid input";
    case -18:
        return "Invalid output";
    case -20:
        return "Not available";
    case -21:
        return "Invalid firmware";
    case -22:
        return "Invalid index";
    case -23:
        return "Invalid eeprom";
    case -24:
        return "Initialization failed";
    case -25:
        return "Library not initialized";
    case -26:
        return "No trigger enabled";
    case -29:
        return "Synchronization failed";
    case -30:
        return "Invalid qx78 combined device";
    case -31:
        return "Measurement running";
    case -32:
        return "Wirelesstriggermodulenotconnected";
    default:
        return nullptr;
    }
}

StatusError::StatusError(std::int32_t c)
    : std::runtime_error("status " + std::to_string(c)), code(c) {}

} // namespace hwsim
