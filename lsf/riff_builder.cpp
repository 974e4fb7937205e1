/*
 * Keeps chunks as a tree of owned children and turns the tree into bytes in one pass. addData()
 * copies the bytes it gets, addList() hands back a nested builder to fill, and nothing is laid out
 * until bytes() is called. bytes() sizes the whole tree through dataSize(), which throws when a
 * list is too large, and then write() walks the same children in the order they were added, so
 * both must count headers and pads alike.
 */
#include "lsf/riff_builder.h"

#include "lsf/riff.h"

#include <limits>
#include <stdexcept>

namespace quellrec::lsf {

namespace {

constexpr std::uint64_t chunkHeaderSize = 8;
constexpr std::uint64_t maxSize = std::numeric_limits<std::uint32_t>::max();

std::uint64_t padded(std::uint64_t size) {
    return size + (size & 1);
}

void appendWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
}

} // namespace

// A data chunk, or a list when `list` is set.
struct RiffListBuilder::Child {
    std::uint32_t id;
    std::vector<std::uint8_t> data;
    std::unique_ptr<RiffListBuilder> list;
};

// The special members are defined here, where Child is complete, because the vector needs the full
// type to destroy its elements.
RiffListBuilder::RiffListBuilder(std::uint32_t group) : group_(group) {}
RiffListBuilder::RiffListBuilder(RiffListBuilder&&) noexcept = default;
RiffListBuilder& RiffListBuilder::operator=(RiffListBuilder&&) noexcept = default;
RiffListBuilder::~RiffListBuilder() = default;

RiffListBuilder& RiffListBuilder::addList(std::uint32_t group) {
    // The nested builder sits on the heap, so the returned reference survives when children_ grows
    // and moves its elements.
    children_.push_back({listChunkId, {}, std::make_unique<RiffListBuilder>(group)});
    return *children_.back().list;
}

void RiffListBuilder::addData(std::uint32_t id, std::span<const std::uint8_t> bytes) {
    if (bytes.size() > maxSize) {
        throw std::length_error("a chunk holds less than 4 GiB");
    }
    children_.push_back({id, {bytes.begin(), bytes.end()}, nullptr});
}

void RiffListBuilder::addText(std::uint32_t id, std::string_view text) {
    addData(id, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::uint64_t RiffListBuilder::dataSize() const {
    // Starts with the group word. A list holding one 3-byte chunk counts 4 + 8 + 4 = 16.
    std::uint64_t size = 4;
    for (const Child& child : children_) {
        size += chunkHeaderSize + padded(child.list ? child.list->dataSize() : child.data.size());
    }
    if (size > maxSize) {
        throw std::length_error("a list holds less than 4 GiB");
    }
    return size;
}

void RiffListBuilder::write(std::vector<std::uint8_t>& out) const {
    appendWord(out, listChunkId);
    // The cast loses nothing, since dataSize() throws above 32 bits.
    appendWord(out, static_cast<std::uint32_t>(dataSize()));
    appendWord(out, group_);
    for (const Child& child : children_) {
        if (child.list) {
            child.list->write(out);
            continue;
        }
        appendWord(out, child.id);
        appendWord(out, static_cast<std::uint32_t>(child.data.size()));
        out.insert(out.end(), child.data.begin(), child.data.end());
        if (child.data.size() % 2 != 0) {
            out.push_back(0);
        }
    }
}

std::vector<std::uint8_t> RiffListBuilder::bytes() const {
    std::vector<std::uint8_t> out;
    out.reserve(chunkHeaderSize + padded(dataSize()));
    write(out);
    return out;
}

} // namespace quellrec::lsf
