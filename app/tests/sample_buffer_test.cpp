#include "app/sample_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

using quellrec::app::SampleBuffer;

std::vector<std::byte> contents(const SampleBuffer& buffer) {
    return {buffer.bytes().begin(), buffer.bytes().end()};
}

// Every resize behaves as std::vector<std::byte>::resize does: kept bytes keep their values,
// gained bytes are zero. The storage is filled with a pattern between the steps, as the
// library fills it, so any byte not cleared would show.
TEST(SampleBuffer, ResizesAsAVectorWould) {
    struct Step {
        const char* label;
        std::size_t bytes;
    };
    const Step steps[] = {
        {"first size", 4000},
        {"cut", 1000},
        {"grown within the storage", 3000},
        {"grown beyond the storage", 9000},
        {"unchanged", 9000},
        {"cut to nothing", 0},
        {"grown from nothing", 5000},
    };
    SampleBuffer buffer;
    std::vector<std::byte> model;
    unsigned char pattern = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        buffer.resize(step.bytes);
        model.resize(step.bytes);
        ASSERT_EQ(buffer.bytes().size(), step.bytes);
        EXPECT_EQ(contents(buffer), model);
        if (step.bytes > 0) {
            std::memset(buffer.data(), pattern, step.bytes);
            std::fill(model.begin(), model.end(), std::byte{pattern});
            ++pattern;
        }
    }
}

// Growth and cuts within the storage keep it: the library's pointer stays valid across
// cycles of one size, and no cycle after the first allocates.
TEST(SampleBuffer, CutsAndRegrowthKeepTheStorage) {
    SampleBuffer buffer;
    buffer.resize(8000);
    const std::byte* storage = buffer.data();
    buffer.resize(2000);
    EXPECT_EQ(buffer.data(), storage);
    buffer.resize(8000);
    EXPECT_EQ(buffer.data(), storage);
}

} // namespace
