#pragma once

#include <optional>
#include <string_view>

namespace hwsim {

// The C type a library function returns, as far as a fault's `returns` needs it.
enum class ReturnKind { Void, Bool, U8, U16, U32, U64, I64, F64 };

// The return kind of a traced C function, or nothing for a name the library
// does not have (the two status readers are not traced and cannot be faulted).
std::optional<ReturnKind> findFunction(std::string_view name);

} // namespace hwsim
