/*
 * Lays out a settings record as four header words followed by its values.
 */
#include "lsf/record_encoding.h"

#include <cstring>

namespace quellrec::lsf {

std::vector<std::uint8_t> encodeRecord(const std::map<int, std::int64_t>& fields) {
    std::vector<std::uint64_t> words(4, 0);
    for (const auto& [number, value] : fields) {
        // Fields 3 and 5 give the mask 0x28; a number must stay within 0 to 63.
        words[2] |= std::uint64_t{1} << number;
        words.push_back(static_cast<std::uint64_t>(value));
    }
    std::vector<std::uint8_t> bytes(words.size() * sizeof(std::uint64_t));
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

} // namespace quellrec::lsf
