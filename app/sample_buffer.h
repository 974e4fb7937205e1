#pragma once

#include "memory/huge_pages.h"

#include <cstddef>
#include <memory>
#include <span>

namespace quellrec::app {

// One channel's raw samples for a cycle. The library overwrites every byte it reports as
// read, so the storage is never zero-filled (at 1e7 samples that alone cost the first cycle
// some 30 ms of writes); it grows when a record needs more and is kept across cycles, and a
// large one asks for huge pages before the library first writes into it.
class SampleBuffer {
public:
    void resize(std::size_t bytes) {
        if (bytes > capacity_) {
            storage_ = std::make_unique_for_overwrite<std::byte[]>(bytes);
            memory::adviseHugePages(storage_.get(), bytes);
            capacity_ = bytes;
        }
        size_ = bytes;
    }
    std::byte* data() { return storage_.get(); }
    std::span<const std::byte> bytes() const { return {storage_.get(), size_}; }

private:
    std::unique_ptr<std::byte[]> storage_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

} // namespace quellrec::app
