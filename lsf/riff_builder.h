#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quellrec::lsf {

// A RIFF list put together in memory and written out in the file layout
// (chunk header, data, a zero pad after odd data), without the core library:
// for tools that write a whole file from a description.
class RiffListBuilder {
public:
    explicit RiffListBuilder(std::uint32_t group);
    RiffListBuilder(RiffListBuilder&&) noexcept;
    RiffListBuilder& operator=(RiffListBuilder&&) noexcept;
    ~RiffListBuilder();

    // Each goes at the end of the list. The returned list stays valid while
    // this one lives.
    RiffListBuilder& addList(std::uint32_t group);
    // std::length_error for data of 4 GiB or more.
    void addData(std::uint32_t id, std::span<const std::uint8_t> bytes);
    void addText(std::uint32_t id, std::string_view text);
    template <class T>
    requires std::is_trivially_copyable_v<T>
    void addValue(std::uint32_t id, const T& value) {
        addData(id, std::span(reinterpret_cast<const std::uint8_t*>(&value), sizeof value));
    }

    // The list with its header; std::length_error when a list would not fit
    // its 32-bit size.
    std::vector<std::uint8_t> bytes() const;

private:
    struct Child;
    std::uint64_t dataSize() const;
    void write(std::vector<std::uint8_t>& out) const;

    std::uint32_t group_;
    std::vector<Child> children_;
};

} // namespace quellrec::lsf
