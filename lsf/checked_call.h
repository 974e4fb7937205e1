#pragma once

#include "failure/explanation.h"

#include <lumvex/core_riff.h>

#include <stdexcept>
#include <string>
#include <type_traits>

namespace Lumvex::Core {

// The name of each core-library function whose failure the program reports. A failure's text
// is its function's name followed by " failed", and the name must not depend on the dynamic
// linker (the fuzzers link the library's sources straight in), so each name is spelled here
// once, by the preprocessor from the function itself.
template <auto function>
inline constexpr const char* functionName = nullptr;

#define LUMVEX_CORE_FUNCTION_NAME(function)                                                        \
    template <>                                                                                    \
    inline constexpr const char* functionName<&function> = #function;
LUMVEX_CORE_FUNCTION_NAME(lumvex_core_riff_chunk_get_data)
LUMVEX_CORE_FUNCTION_NAME(lumvex_core_riff_chunk_set_data_size)
LUMVEX_CORE_FUNCTION_NAME(lumvex_core_riff_chunk_set_data)
LUMVEX_CORE_FUNCTION_NAME(lumvex_core_riff_chunk_add_data_chunk)
LUMVEX_CORE_FUNCTION_NAME(lumvex_core_riff_chunk_remove)
LUMVEX_CORE_FUNCTION_NAME(lumvex_core_riff_flush)
#undef LUMVEX_CORE_FUNCTION_NAME

namespace CheckedCallDetail {

// Whether a result reports a failure: functions that return int return 0 on success, those
// that return a chunk return 0 for none.
template <class Result>
bool failed(Result result) {
    if constexpr (std::is_same_v<Result, int>) {
        return result != 0;
    } else {
        static_assert(std::is_same_v<Result, lumvex_core_riff_chunk>,
                      "a core-library call reports its failure by a status or a chunk");
        return result == 0;
    }
}

template <auto function, class Fail, class... Arguments>
auto call(Fail fail, Arguments... arguments) {
    const auto result = function(arguments...);
    if (failed(result)) {
        fail();
    }
    return result;
}

} // namespace CheckedCallDetail

// Calls a core-library function and returns its result; a result that reports a failure
// raises std::runtime_error with the function's name followed by " failed".
template <auto function, class... Arguments>
auto checkedCall(Arguments... arguments) {
    static_assert(functionName<function> != nullptr,
                  "name the function in the list of core-library function names");
    return CheckedCallDetail::call<function>(
        [] { throw std::runtime_error(std::string(functionName<function>) + " failed"); },
        arguments...);
}

// checkedCall for the calls whose failure has a fixed text of its own: a failure raises
// std::runtime_error `text`, explained for the journal by what `explain()` returns. The
// explanation is built only then, since finding it may read the file.
template <auto function, class Explain, class... Arguments>
auto explainedCall(const char* text, Explain explain, Arguments... arguments) {
    return CheckedCallDetail::call<function>(
        [&] { quellrec::failure::throwExplained(std::runtime_error(text), explain()); },
        arguments...);
}

} // namespace Lumvex::Core
