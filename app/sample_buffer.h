#pragma once

#include "memory/huge_pages.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>

namespace quellrec::app {

// One channel's raw samples for a cycle, resized as a std::vector<std::byte> would be: the
// bytes kept keep their values and the bytes gained are zero, so that a library that reports
// a full read but writes less leaves zeros in the stored file, never earlier heap contents.
// Only growth pays for that. New storage comes from calloc, which takes fresh pages from the
// kernel already zero and does not write them (writing zeros into 20 MB of fresh memory at
// 1e7 samples cost the first cycle some 30 ms of page faults and writes), and growth within
// the storage clears just the bytes gained; a cycle of unchanged size writes nothing. The
// storage is kept across cycles, and a large one asks for huge pages before anything is
// written into it.
class SampleBuffer {
public:
    void resize(std::size_t bytes) {
        if (bytes > capacity_) {
            Storage grown(static_cast<std::byte*>(std::calloc(bytes, 1)));
            if (!grown) {
                throw std::bad_alloc();
            }
            memory::adviseHugePages(grown.get(), bytes);
            if (size_ > 0) {
                std::memcpy(grown.get(), storage_.get(), size_);
            }
            storage_ = std::move(grown);
            capacity_ = bytes;
        } else if (bytes > size_) {
            std::memset(storage_.get() + size_, 0, bytes - size_);
        }
        size_ = bytes;
    }
    std::byte* data() { return storage_.get(); }
    std::span<const std::byte> bytes() const { return {storage_.get(), size_}; }

private:
    struct Free {
        void operator()(std::byte* bytes) const noexcept { std::free(bytes); }
    };
    using Storage = std::unique_ptr<std::byte[], Free>;

    Storage storage_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

} // namespace quellrec::app
