#include "instrument/call_text.h"

#include <dlfcn.h>

namespace Lumvex::Hardware {

std::string functionName(const void* address) {
    Dl_info info{};
    // Only the symbol that starts exactly there: an address inside some other function would
    // name the wrong call.
    if (::dladdr(address, &info) != 0 && info.dli_sname != nullptr && info.dli_saddr == address) {
        return info.dli_sname;
    }
    return "a hardware-library function";
}

} // namespace Lumvex::Hardware
