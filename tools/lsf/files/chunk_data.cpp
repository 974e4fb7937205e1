#include "tools/lsf/files/chunk_data.h"

#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <fmt/format.h>

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;

std::optional<std::vector<std::uint8_t>> childData(const Lumvex::Core::RIFFChunk& list,
                                                   const char (&id)[5],
                                                   std::initializer_list<std::size_t> sizes,
                                                   const std::string& where) {
    const auto chunk = findChild(list, riffId(id));
    if (!chunk) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> data = readAllData(*chunk);
    checkChunkSize(id, data.size(), sizes, where);
    return data;
}

void checkChunkSize(const char (&id)[5], std::size_t size, std::initializer_list<std::size_t> sizes,
                    const std::string& where) {
    if (sizes.size() != 0 && std::find(sizes.begin(), sizes.end(), size) == sizes.end()) {
        throw ToolError(fmt::format("{}: \"{}\" holds {} bytes, expected {}", where, id, size,
                                    fmt::join(sizes, " or ")));
    }
}

} // namespace quellrec::tools::lsf
