// Samples lent to the core library until the next flush: stored byte for byte as copied ones,
// and not copied where the library takes them so.

#include "lsf/lsf.h"
#include "lsf/tests/file_fixture.h"
#include "lsf/tests/support/lsf_builder.h"

#include <lumvex/core_riff_extensions.h>

#include <gtest/gtest.h>

#include <span>
#include <type_traits>

using namespace quellrec::lsf::test;

namespace {

using namespace quellrec::lsf;

// The program spells the function's type itself (the maker's library has no such header): the
// two must agree.
static_assert(std::is_same_v<LentDataFunction, decltype(&lumvex_core_riff_chunk_set_data_lent)>);

enum class Way { lentWhereTaken, libraryWithout };

class LentSamples : public FileFixture, public ::testing::WithParamInterface<Way> {
protected:
    void SetUp() override {
        ChannelLayout layout;
        layout.number = 1;
        layout.samplerNext = {{12, toFixed(1e6, 24)}, {17, 12}};
        layout.triggerNext = {{3, std::int64_t{1} << 51}};
        ScopeLayout scope;
        scope.channels = {layout};
        write(FileLayout{scope, {}, {}});
        lsf = open();
        if (GetParam() == Way::libraryWithout) {
            channel().setLentDataFunction(nullptr);
        }
    }
    ChannelSection& channel() { return lsf->scopeSection()->channels().at(0); }
    void store(const Bytes& samples, SampleBytes handover) {
        channel().storeSamples(std::as_bytes(std::span(samples)), 32, -4.0, 4.0, -2048, 0, 2047,
                               handover);
    }
    Bytes flushedData() {
        return flushed(*lsf).findList("INST")->findList("SRC ")->find("DATA")->data;
    }
    std::unique_ptr<LSF> lsf;
};

TEST_P(LentSamples, AreStoredByteForByteAsCopiedOnes) {
    Bytes samples(4000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint8_t>(i * 11 + 5);
    }
    // The first store adds the chunk (a copy); the next ones replace its data.
    for (int cycle = 0; cycle < 3; ++cycle) {
        samples[0] = static_cast<std::uint8_t>(cycle);
        store(samples, SampleBytes::lentUntilFlush);
        EXPECT_EQ(flushedData(), samples) << "cycle " << cycle;
    }
    // Given back at the flush: the buffer's next use does not reach the file.
    const Bytes stored = samples;
    samples.assign(samples.size(), 0xee);
    EXPECT_EQ(flushedData(), stored);
}

// Changed after the store and before the flush (which the measurement cycle never does): the
// file shows whether the library took the bytes lent or copied them.
TEST_P(LentSamples, AreTheCallersBytesUntilTheFlushWhereTheLibraryTakesThem) {
    Bytes samples(4000, 0x11);
    store(samples, SampleBytes::lentUntilFlush);
    flushedData();
    store(samples, SampleBytes::lentUntilFlush);
    samples.assign(samples.size(), 0x22);
    const Bytes expected(samples.size(), GetParam() == Way::lentWhereTaken ? 0x22 : 0x11);
    EXPECT_EQ(flushedData(), expected);
}

TEST_P(LentSamples, CopiedOnesAreNeverTheCallersBytes) {
    Bytes samples(4000, 0x11);
    store(samples, SampleBytes::copied);
    flushedData();
    store(samples, SampleBytes::copied);
    samples.assign(samples.size(), 0x22);
    EXPECT_EQ(flushedData(), Bytes(samples.size(), 0x11));
}

INSTANTIATE_TEST_SUITE_P(Ways, LentSamples,
                         ::testing::Values(Way::lentWhereTaken, Way::libraryWithout),
                         [](const auto& info) {
                             return info.param == Way::lentWhereTaken ? "LentWhereTaken"
                                                                      : "LibraryWithout";
                         });

TEST(LentSamplesFunction, TheCoreLibraryHereOffersIt) {
    EXPECT_NE(findLentDataFunction(), nullptr);
}

} // namespace
