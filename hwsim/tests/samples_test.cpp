// The samples: every raw type's range, signal shapes, and the demo scenario.
#include "sample_reading.h"
#include "sim_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <set>
#include <thread>

namespace {

using hwsim::test::Bounds;
using hwsim::test::boundsOf;
using hwsim::test::crossings;
using hwsim::test::maxOf;
using hwsim::test::measure;
using hwsim::test::minOf;

struct TypeCase {
    std::uint32_t rawType;
    unsigned resolution;
    std::int64_t rawMin, rawZero, rawMax;
};

void PrintTo(const TypeCase& c, std::ostream* out) {
    *out << "type " << c.rawType << " at " << c.resolution << " bits";
}

class RawTypes : public SimTest, public ::testing::WithParamInterface<TypeCase> {};

// Three constant levels on a range of 2 V show the scale and its two ends: 1.5 V fits, while 3 V
// and -3 V must saturate at the bounds.
TEST_P(RawTypes, RangeAndSamplesMatchTheBounds) {
    const TypeCase c = GetParam();
    // Channel 0 holds 1.5 V, channel 1 is overdriven upwards, channel 2 downwards.
    const std::string channel =
        R"({"raw_type": )" + std::to_string(c.rawType) +
        R"(, "range": 2.0, "signal": {"shape": "dc", "amplitude": 0, "offset": )";
    // `channel` stops just before the offset. The "}}" after each number closes the signal and the
    // channel, and the last piece also closes the lists, the device and the scenario.
    start(R"({"devices": [{"record_length": 16, "resolution": )" + std::to_string(c.resolution) +
          R"(, "channels": [)" + channel + "1.5}}, " + channel + "3.0}}, " + channel +
          "-3.0}}]}]}");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    ASSERT_NE(scope, 0u);
    const Bounds b = boundsOf(scope, 0);
    EXPECT_EQ(b.rawMin, c.rawMin);
    EXPECT_EQ(b.rawZero, c.rawZero);
    EXPECT_EQ(b.rawMax, c.rawMax);
    EXPECT_EQ(b.valueMin, -2.0);
    const bool isFloat = c.rawType == 256 || c.rawType == 512;
    // The raw range includes both its ends, hence the + 1: 0 to 4095 is 4096 steps of 4 / 4096 V,
    // and the highest value is one step below 2 V. Float types reach the full range. The cast
    // comes first so that the subtraction is done in double and cannot overflow for 64 bits.
    const double lsb = isFloat ? 0.0 : 4.0 / (static_cast<double>(c.rawMax) - c.rawMin + 1.0);
    EXPECT_DOUBLE_EQ(b.valueMax, 2.0 - lsb);

    const auto values = measure(scope);
    ASSERT_EQ(values.size(), 3u);
    // 1.5 V may be off by one step from quantising. The overdriven channels get no such allowance,
    // as they must sit on the bound itself.
    EXPECT_NEAR(values[0][0], 1.5, 1e-9 + lsb);
    EXPECT_NEAR(values[1][15], b.valueMax, 1e-9 * 2.0);
    EXPECT_NEAR(values[2][15], -2.0, 1e-9 * 2.0);
}

constexpr std::int64_t i64min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t i64max = std::numeric_limits<std::int64_t>::max();

// Where the resolution is finer than the type can hold, the type limits it: type 2 at 20 bits
// still ends at 32767. Where it is coarser, only the low part is used: type 16 at 6 bits runs from
// 0 to 63. Unsigned types have their zero in the middle, and type 128 ends at the largest signed
// 64-bit number. Floats run from -1 to 1 at either resolution.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawTypes,
    ::testing::Values(TypeCase{2, 12, -2048, 0, 2047}, TypeCase{2, 20, -32768, 0, 32767},
                      TypeCase{4, 24, -8388608, 0, 8388607}, TypeCase{8, 64, i64min, 0, i64max},
                      TypeCase{16, 12, 0, 128, 255}, TypeCase{16, 6, 0, 32, 63},
                      TypeCase{32, 12, 0, 2048, 4095}, TypeCase{32, 16, 0, 32768, 65535},
                      TypeCase{64, 32, 0, 2147483648LL, 4294967295LL},
                      TypeCase{128, 64, 0, 4611686018427387904LL, i64max},
                      TypeCase{256, 12, -1, 0, 1}, TypeCase{512, 14, -1, 0, 1}));

using Signals = SimTest;

TEST_F(Signals, ShapesShowTheirFrequencyAndAmplitude) {
    // 10 ms at 1 MHz.
    start(R"({"devices": [{"record_length": 10000, "sample_rate": 1e6, "resolution": 16,
        "channels": [
          {"signal": {"shape": "sine", "frequency": 1000, "amplitude": 1.5, "offset": 0.5}},
          {"signal": {"shape": "square", "frequency": 300, "amplitude": 1.0}},
          {"signal": {"shape": "triangle", "frequency": 700, "amplitude": 2.0}},
          {"signal": {"shape": "noise", "amplitude": 0.5}}]}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const auto v = measure(scope);
    ASSERT_EQ(v.size(), 4u);
    // A sine starts on its level, which does not count as a crossing.
    EXPECT_EQ(crossings(v[0], 0.5, 0.1), 19);
    EXPECT_NEAR(maxOf(v[0]), 2.0, 1e-3);
    EXPECT_NEAR(minOf(v[0]), -1.0, 1e-3);
    // 300 Hz gives 3 periods in 10 ms, so 6 half-waves with 5 changes between them.
    EXPECT_EQ(crossings(v[1], 0.0, 0.1), 5);
    EXPECT_NEAR(maxOf(v[1]), 1.0, 1e-3);
    EXPECT_NEAR(minOf(v[1]), -1.0, 1e-3);
    // The triangle starts at its lowest point and not on the level, so both crossings of each of
    // its 7 periods count: 14.
    EXPECT_EQ(crossings(v[2], 0.0, 0.1), 14);
    // The period is 1428.57 samples, so a sample may miss the tip. The signal moves by 8 V per
    // period, about 0.006 V per sample, which the wider tolerance covers.
    EXPECT_NEAR(maxOf(v[2]), 2.0, 2e-2);
    EXPECT_NEAR(minOf(v[2]), -2.0, 2e-2);
    EXPECT_LE(maxOf(v[3]), 0.5 + 1e-3);
    EXPECT_GE(minOf(v[3]), -0.5 - 1e-3);
    EXPECT_GT(maxOf(v[3]) - minOf(v[3]), 0.9); // it does vary over the full band
}

// The signal as the contract gives it, value(i) = offset + amplitude * shape(f * i / rate),
// in long double, and its phase, so that a case can leave out samples on an edge of a square.
struct Reference {
    std::string shape;
    long double frequency, rate, amplitude, offset;

    long double phase(std::uint64_t i) const {
        // The phase is worked out from the index and not summed up sample by sample, so no error
        // builds up along the record. At 1 kHz and 1 MS/s, sample 2500 is 2.5 cycles, a phase of
        // 0.5.
        const long double cycles = static_cast<long double>(i) * frequency / rate;
        return cycles - std::floor(cycles);
    }
    long double value(std::uint64_t i) const {
        const long double p = phase(i);
        long double s = 0;
        if (shape == "sine") {
            s = std::sin(2 * std::numbers::pi_v<long double> * p);
        } else if (shape == "triangle") {
            // Rises from -1 at phase 0 to 1 at 0.5 and falls back: phases 0.25 and 0.75 both give
            // 0.
            s = p < 0.5L ? -1 + 4 * p : 3 - 4 * p;
        } else {
            s = p < 0.5L ? 1 : -1;
        }
        return offset + amplitude * s;
    }
    bool onEdge(std::uint64_t i) const {
        // On a jump the rounding of the phase decides between high and low, so either sample is
        // right. A whole number of cycles may come out just below 1 as well as at 0, so both ends
        // are tested.
        const long double p = phase(i);
        return shape == "square" && (std::fabs(p - 0.5L) < 1e-12L || p < 1e-12L || p > 1 - 1e-12L);
    }
};

struct ExactCase {
    const char* name;
    const char* shape;
    double frequency;
    double sampleRate;
    std::uint64_t recordLength;
};

// The names hold spaces, so they are only printed and not used as test names.
void PrintTo(const ExactCase& c, std::ostream* out) {
    *out << c.name;
}

class ExactSamples : public SimTest, public ::testing::WithParamInterface<ExactCase> {};

// At 44 bits one raw step is 2^-42 of the 4 V range: a phase that drifted by
// the rounding of f / rate over millions of samples would be off by many steps.
TEST_P(ExactSamples, MatchTheSignalWithinOneRawStepAlongTheWholeRecord) {
    const ExactCase c = GetParam();
    // The two frequencies go through the JSON library because it writes enough digits to give back
    // the same double; std::to_string stops at six decimals and would alter 1e6 / 3. The signal
    // peaks at 3.25 V, so nothing saturates at 4 V.
    start(R"({"devices": [{"record_length": )" + std::to_string(c.recordLength) +
          R"(, "sample_rate": )" + nlohmann::json(c.sampleRate).dump() +
          R"(, "resolution": 44, "channels": [{"raw_type": 8, "range": 4, "signal": {"shape": ")" +
          c.shape + R"(", "frequency": )" + nlohmann::json(c.frequency).dump() +
          R"(, "amplitude": 3, "offset": 0.25}}]}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    lumvex_hw_oscilloscope_start(scope);
    // There is no waiting loop: the record has to be ready at the first poll.
    ASSERT_TRUE(lumvex_hw_oscilloscope_is_data_ready(scope));
    const Reference reference{c.shape, c.frequency, c.sampleRate, 3, 0.25};
    // A range of 4 V spans 8 V in 2^44 steps, and 8 / 2^44 is 4 / 2^43. The raw zero of this
    // signed type is 0, so a value divided by the step is its raw number.
    const long double lsb = 4.0L / std::ldexp(1.0L, 43);

    // The start, a stretch in the middle and the end of the record, read by position.
    const std::uint64_t starts[] = {0, c.recordLength / 2 + 12345, c.recordLength - 3000};
    for (const std::uint64_t first : starts) {
        std::vector<std::int64_t> raw(20000);
        void* buffers[] = {raw.data()};
        const std::uint64_t read =
            lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, first, raw.size());
        // The last stretch asks for 20000 samples where 3000 are left, and the read must stop at
        // the end of the record and say so.
        ASSERT_EQ(read, std::min<std::uint64_t>(raw.size(), c.recordLength - first));
        // The worst sample is kept and reported once, in place of a failure for each of thousands
        // of samples.
        int worst = 0;
        std::uint64_t worstAt = 0;
        for (std::uint64_t i = 0; i < read; ++i) {
            if (reference.onEdge(first + i)) {
                continue;
            }
            const long double expected = std::nearbyint(reference.value(first + i) / lsb);
            // The difference is capped before the conversion, since one too large for an int would
            // make it undefined.
            const auto off = static_cast<int>(
                std::min(std::fabs(static_cast<long double>(raw[i]) - expected), 1e9L));
            if (off > worst) {
                worst = off;
                worstAt = first + i;
            }
        }
        EXPECT_LE(worst, 1) << "sample " << worstAt;
    }
}

// A period need not be a whole number of samples for the record to repeat: at 700 Hz seven periods
// fill exactly 10000 samples, at 3 kHz three periods fill 1000. At 1234.567 Hz that would take a
// thousand million samples, far beyond the record.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExactSamples,
    ::testing::Values(
        ExactCase{"sine with a period of 1000 samples", "sine", 1000, 1e6, 4'000'000},
        ExactCase{"sine with a period of 1428.57 samples", "sine", 700, 1e6, 4'000'000},
        ExactCase{"triangle with a period of 333.3 samples", "triangle", 3000, 1e6, 4'000'000},
        ExactCase{"square with a period of 1428.57 samples", "square", 700, 1e6, 4'000'000},
        ExactCase{"sine that does not repeat within the record", "sine", 1234.567, 1e6, 2'000'000},
        ExactCase{"sine at a rate that is no exact double", "sine", 50, 1e6 / 3, 2'000'000}));

// Reads `length` samples of 16 bits from channel `ch` in pieces of `piece`.
std::vector<std::uint16_t> readInPieces(lumvex_hw_handle scope, std::uint16_t ch,
                                        std::uint64_t length, std::uint64_t piece) {
    // `piece` must be above 0, or the loop would not end, and the channel must have a 16-bit raw
    // type to fit the buffer. The last piece may be shorter: 200000 in pieces of 777 leaves 311.
    std::vector<std::uint16_t> all(length);
    for (std::uint64_t first = 0; first < length; first += piece) {
        // Channels before `ch` get a null buffer, which leaves them out of the read; the count
        // stops at `ch`, so later ones are not asked for.
        std::vector<void*> buffers(ch + 1u, nullptr);
        buffers[ch] = all.data() + first;
        const std::uint64_t n = std::min(piece, length - first);
        EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers.data(), ch + 1u, first, n), n);
    }
    return all;
}

TEST_F(Signals, EveryReadOfUnchangedSettingsGivesTheSameRecordWhereverItStarts) {
    // A repeating shape, noise on a repeating shape, noise alone, and a shape that
    // does not repeat within the record.
    start(R"({"devices": [{"record_length": 200000, "sample_rate": 1e6, "resolution": 16,
        "channels": [
          {"signal": {"shape": "triangle", "frequency": 700}},
          {"signal": {"shape": "sine", "frequency": 500, "noise": 0.1}},
          {"signal": {"shape": "noise", "amplitude": 0.5}},
          {"signal": {"shape": "square", "frequency": 1234.567}}]}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    lumvex_hw_oscilloscope_start(scope);
    ASSERT_TRUE(lumvex_hw_oscilloscope_is_data_ready(scope));
    for (std::uint16_t ch = 0; ch < 4; ++ch) {
        const auto whole = readInPieces(scope, ch, 200000, 200000);
        // 777 is no divisor of the periods, so the pieces begin at many different phases, and
        // within the noise too.
        EXPECT_EQ(readInPieces(scope, ch, 200000, 777), whole) << "channel " << ch;
        // Another record length and back: computed afresh, the same again.
        lumvex_hw_oscilloscope_set_record_length(scope, 1000);
        // These samples are dropped. No new measurement is started after either change of length,
        // so the reads that follow still belong to the one start above.
        readInPieces(scope, ch, 1000, 1000);
        lumvex_hw_oscilloscope_set_record_length(scope, 200000);
        EXPECT_EQ(readInPieces(scope, ch, 200000, 65536), whole) << "channel " << ch;
        EXPECT_GE(std::set<std::uint16_t>(whole.begin(), whole.end()).size(), 2u); // not flat
    }
}

using Demo = SimTest;

// The demo lists the generator first and the oscilloscope second, the reverse of the default
// scenario, so indexes must not be carried over between the two.
TEST_F(Demo, OffersTheGeneratorAndTheOscilloscope) {
    startDemo();
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    lumvex_hw_devicelist_update();
    ASSERT_EQ(lumvex_hw_devicelist_get_count(), 2u);
    const lumvex_hw_handle item0 = lumvex_hw_devicelist_get_item_by_index(0);
    const lumvex_hw_handle item1 = lumvex_hw_devicelist_get_item_by_index(1);
    EXPECT_TRUE(lumvex_hw_devicelistitem_can_open(item0, LUMVEX_HW_DEVICETYPE_GENERATOR));
    EXPECT_TRUE(lumvex_hw_devicelistitem_can_open(item1, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE));
    const lumvex_hw_handle generator = lumvex_hw_devicelistitem_open_generator(item0);
    const lumvex_hw_handle scope = lumvex_hw_devicelistitem_open_oscilloscope(item1);
    char name[16];
    lumvex_hw_device_get_name(generator, name, sizeof name);
    EXPECT_STREQ(name, "SIM-AWG");
    EXPECT_EQ(lumvex_hw_device_get_serial_number(generator), 20001u);
    lumvex_hw_device_get_name(scope, name, sizeof name);
    EXPECT_STREQ(name, "SIM-SCOPE");
    EXPECT_EQ(lumvex_hw_device_get_serial_number(scope), 10001u);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_channel_count(scope), 2u);
    std::uint8_t flag = 0;
    std::uint32_t size = 1;
    EXPECT_TRUE(lumvex_hw_object_io(generator, 262158, nullptr, 0, &flag, &size));
    EXPECT_EQ(flag, 1);
    // Real time: a record of a million samples at 1 MHz takes a second.
    EXPECT_EQ(lumvex_hw_oscilloscope_get_sample_rate(scope), 1e6);
    lumvex_hw_oscilloscope_set_record_length(scope, 1000000);
    // The poll comes at once, well within that second, so the record cannot be ready yet.
    lumvex_hw_oscilloscope_start(scope);
    EXPECT_FALSE(lumvex_hw_oscilloscope_is_data_ready(scope));
}

TEST_F(Demo, ChannelTwoShowsASmallNoisySine) {
    startDemo();
    const lumvex_hw_handle scope = open(1, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const auto v = measure(scope);
    ASSERT_EQ(v.size(), 2u);
    // Five periods are ten half-waves with nine changes between them. The hysteresis is half the
    // amplitude, which keeps the noise from adding crossings.
    EXPECT_EQ(crossings(v[1], 0.0, 0.1), 9); // 500 Hz over 10 ms, from 0 V
    EXPECT_NEAR(maxOf(v[1]), 0.2, 0.03);
    EXPECT_NEAR(minOf(v[1]), -0.2, 0.03);
}

TEST_F(Demo, ChannelOneFollowsTheGenerator) {
    startDemo();
    const lumvex_hw_handle generator = open(0, LUMVEX_HW_DEVICETYPE_GENERATOR);
    const lumvex_hw_handle scope = open(1, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const double lsb = 4.0 / 2048;

    // Measured before the generator is touched, to show that channel 1 is at exactly 0 V until a
    // signal is put out.
    auto quiet = measure(scope);
    ASSERT_EQ(quiet.size(), 2u);
    EXPECT_EQ(maxOf(quiet[0]), 0.0); // output off: 0 V
    EXPECT_EQ(minOf(quiet[0]), 0.0);

    lumvex_hw_generator_set_signal_type(generator, 1);
    lumvex_hw_generator_set_frequency(generator, 2000);
    lumvex_hw_generator_set_amplitude(generator, 1.5);
    lumvex_hw_generator_set_offset(generator, 0.5);
    // The output must be enabled and the generator started: switching off either one alone brings
    // channel 1 back to 0 V, as the ends of this test and the next show.
    lumvex_hw_generator_set_output_enable(generator, true);
    lumvex_hw_generator_start(generator);
    ASSERT_EQ(lumvex_hw_get_last_status(), 0);
    auto sine = measure(scope);
    // 2 kHz over 10 ms is 20 periods, or 40 half-waves, and the sine starts on its level: 39
    // changes.
    EXPECT_EQ(crossings(sine[0], 0.5, 0.1), 39);
    EXPECT_NEAR(maxOf(sine[0]), 2.0, lsb);
    EXPECT_NEAR(minOf(sine[0]), -1.0, lsb);

    // An arbitrary waveform of one period, high half and low half.
    std::vector<std::int16_t> wave(100, 32767);
    std::fill(wave.begin() + 50, wave.end(), -32767);
    // The generator keeps running while the waveform and settings are exchanged; the next
    // measurement must show them without a new start.
    lumvex_hw_generator_set_signal_type(generator, 32);
    lumvex_hw_generator_set_data_raw(generator, wave.data(), wave.size());
    lumvex_hw_generator_set_frequency(generator, 1000);
    lumvex_hw_generator_set_amplitude(generator, 1.0);
    lumvex_hw_generator_set_offset(generator, 0.0);
    ASSERT_EQ(lumvex_hw_get_last_status(), 0);
    auto arbitrary = measure(scope);
    EXPECT_EQ(crossings(arbitrary[0], 0.0, 0.1), 19);
    EXPECT_NEAR(maxOf(arbitrary[0]), 1.0, lsb);
    EXPECT_NEAR(minOf(arbitrary[0]), -1.0, lsb);

    lumvex_hw_generator_set_output_enable(generator, false);
    auto off = measure(scope);
    EXPECT_EQ(maxOf(off[0]), 0.0);
}

TEST_F(Demo, GeneratorShapeSettingsShowOnChannelOne) {
    startDemo();
    const lumvex_hw_handle generator = open(0, LUMVEX_HW_DEVICETYPE_GENERATOR);
    const lumvex_hw_handle scope = open(1, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    // The output is switched on first and stays on, so each setting below acts on a running
    // generator and lasts until it is changed again.
    lumvex_hw_generator_set_output_enable(generator, true);
    lumvex_hw_generator_start(generator);
    auto highShare = [](const std::vector<double>& v) {
        // Counts samples strictly above 0 V, so the low part of the pulse at 0 V is not high. The
        // record must not be empty.
        return static_cast<double>(
                   std::count_if(v.begin(), v.end(), [](double x) { return x > 0; })) /
               static_cast<double>(v.size());
    };

    // Square of 1 kHz, high for a quarter of each period.
    lumvex_hw_generator_set_signal_type(generator, 4);
    lumvex_hw_generator_set_symmetry(generator, 0.25);
    auto square = measure(scope);
    EXPECT_NEAR(highShare(square[0]), 0.25, 0.01);
    // Ten periods starting high give 19 changes whatever the share of the high part.
    EXPECT_EQ(crossings(square[0], 0.0, 0.1), 19);

    // Inverted: high for three quarters.
    lumvex_hw_generator_set_output_invert(generator, true);
    EXPECT_NEAR(highShare(measure(scope)[0]), 0.75, 0.01);
    // Switched back, as the inversion would otherwise carry over to the pulse and the DC level.
    lumvex_hw_generator_set_output_invert(generator, false);

    // Pulse of 100 us every 1 ms, from 0 V to the amplitude.
    lumvex_hw_generator_set_signal_type(generator, 64);
    lumvex_hw_generator_set_width(generator, 100e-6);
    auto pulse = measure(scope);
    // 100 us out of 1 ms is a share of 0.1.
    EXPECT_NEAR(highShare(pulse[0]), 0.1, 0.01);
    EXPECT_NEAR(minOf(pulse[0]), 0.0, 1e-9);

    // DC: offset plus amplitude.
    lumvex_hw_generator_set_signal_type(generator, 8);
    lumvex_hw_generator_set_amplitude(generator, 0.5);
    lumvex_hw_generator_set_offset(generator, 0.25);
    auto dc = measure(scope);
    EXPECT_NEAR(minOf(dc[0]), 0.75, 4.0 / 2048);
    EXPECT_NEAR(maxOf(dc[0]), 0.75, 4.0 / 2048);

    // Arbitrary waveform played at a sample frequency: 100 samples at 200 kHz
    // make a period of 0.5 ms.
    std::vector<std::int16_t> wave(100, 32767);
    std::fill(wave.begin() + 50, wave.end(), -32767);
    // Here the samples are loaded before the arbitrary type is chosen, the other way round from
    // the test above; both orders must work.
    lumvex_hw_generator_set_data_raw(generator, wave.data(), wave.size());
    lumvex_hw_generator_set_signal_type(generator, 32);
    lumvex_hw_generator_set_offset(generator, 0.0);
    // In this mode the frequency counts samples and not periods: 200 kHz over 100 samples is 2000
    // periods a second, 20 in 10 ms, and so 39 changes.
    lumvex_hw_generator_set_frequency_mode(generator, 2);
    lumvex_hw_generator_set_frequency(generator, 200e3);
    ASSERT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_EQ(crossings(measure(scope)[0], 0.0, 0.1), 39);

    // The output is still enabled here, so the 0 V comes from the stop alone.
    lumvex_hw_generator_stop(generator);
    EXPECT_EQ(maxOf(measure(scope)[0]), 0.0);
}

} // namespace
