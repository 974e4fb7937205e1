/*
 * Replaces the global operator new and delete, so that an allocation through them adds one to a
 * process-wide counter before it reaches the C heap. The plain and array forms share one helper
 * and the aligned forms another. Both take memory that std::free can release, so the delete forms
 * ignore size and alignment; releases are not counted.
 */
#include "bench/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace quellrec::bench {

namespace {

// Relaxed order is enough: the tally orders no other memory between threads.
std::atomic<std::uint64_t> allocations{0};

void* allocate(std::size_t bytes) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would read as a failure here.
    if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t bytes, std::align_val_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64
    // = 128.
    if (void* memory = std::aligned_alloc(align, (bytes + align - 1) / align * align)) {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

std::uint64_t allocationCount() {
    return allocations.load(std::memory_order_relaxed);
}

} // namespace quellrec::bench

// Every program linked with the benchmark's support allocates through these.
void* operator new(std::size_t bytes) {
    return quellrec::bench::allocate(bytes);
}
void* operator new[](std::size_t bytes) {
    return quellrec::bench::allocate(bytes);
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return quellrec::bench::allocateAligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return quellrec::bench::allocateAligned(bytes, alignment);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
