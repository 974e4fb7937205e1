/*
 * Converts JSON values to the integers and bytes stored in an LSF file and back again.
 * encodeFieldValue uses the field's catalog entry to choose between scaling, a flag and a bounded
 * integer, and decodeFieldValue reverses it; without an entry the integer passes through
 * unchanged. encodeSamples and decodeSamples do the same for whole arrays of one sample type. What
 * the target cannot hold is refused with a ToolError.
 */
#include "lsf/sample_types.h"
#include "tools/lsf/json/field_value.h"
#include "tools/lsf/json/sample_json.h"
#include "tools/lsf/tool_error.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace quellrec::lsf;
using namespace quellrec::tools::lsf;

// The result is dereferenced unchecked, so the name must exist in the catalog for that kind.
const FieldInfo& field(RecordKind kind, const char* name) {
    return *findField(kind, name);
}

TEST(FieldValue, FixedPointValuesAreScaledAndRounded) {
    const FieldInfo& frequency = field(RecordKind::Generator, "frequency");
    // The frequency has 24 fraction bits: 1000 * 2^24 = 16777216000.
    EXPECT_EQ(encodeFieldValue(&frequency, Json(1000)), 16777216000LL);
    EXPECT_EQ(encodeFieldValue(&frequency, Json(-0.5)), -(1LL << 23));
    EXPECT_EQ(decodeFieldValue(&frequency, 16777216000LL), Json(1000.0));
    const FieldInfo& symmetry = field(RecordKind::Generator, "symmetry");
    EXPECT_EQ(encodeFieldValue(&symmetry, Json(0.5)), 1LL << 51);
    const FieldInfo& delay = field(RecordKind::ScopeTrigger, "trigger_delay");
    // With 40 fraction bits, 1.5e-9 * 2^40 is about 1649.27, which rounds to 1649.
    EXPECT_EQ(encodeFieldValue(&delay, Json(1.5e-9)), 1649);
    // The largest magnitude that fits 52 fraction bits is just below 2^11.
    EXPECT_EQ(encodeFieldValue(&symmetry, Json(-2048.0)), INT64_MIN);
    // -2048 * 2^52 is exactly -2^63 and fits, but the positive 2^63 is one more than the largest
    // signed value.
    EXPECT_THROW(encodeFieldValue(&symmetry, Json(2048.0)), ToolError);
    EXPECT_NO_THROW(encodeFieldValue(&symmetry, Json(2047.99)));
    // 1e-14 * 2^40 is about 0.011 and would round to 0. A value that is not zero must not silently
    // become zero, while a plain 0 is accepted.
    EXPECT_THROW(encodeFieldValue(&delay, Json(1e-14)), ToolError);
    EXPECT_EQ(encodeFieldValue(&delay, Json(0)), 0);
    EXPECT_THROW(encodeFieldValue(&delay, Json("1")), ToolError);
}

TEST(FieldValue, FlagsIntegersAndRawValues) {
    const FieldInfo& enable = field(RecordKind::Generator, "output_enable");
    EXPECT_EQ(encodeFieldValue(&enable, Json(true)), 1);
    EXPECT_EQ(encodeFieldValue(&enable, Json(false)), 0);
    EXPECT_THROW(encodeFieldValue(&enable, Json(1)), ToolError);
    // Any stored value other than 0 reads as true, though encoding accepts JSON booleans alone.
    EXPECT_EQ(decodeFieldValue(&enable, 5), Json(true));

    const FieldInfo& resolution = field(RecordKind::ScopeSampler, "resolution");
    EXPECT_EQ(encodeFieldValue(&resolution, Json(255)), 255);
    // A whole number written as a real is accepted; 1.5 below is not.
    EXPECT_EQ(encodeFieldValue(&resolution, Json(12.0)), 12);
    EXPECT_THROW(encodeFieldValue(&resolution, Json(256)), ToolError);
    EXPECT_THROW(encodeFieldValue(&resolution, Json(-1)), ToolError);
    EXPECT_THROW(encodeFieldValue(&resolution, Json(1.5)), ToolError);
    // {"raw": n} stores n whatever the field.
    EXPECT_EQ(encodeFieldValue(&resolution, Json::parse(R"({"raw": 268})")), 268);
    EXPECT_EQ(encodeFieldValue(&enable, Json::parse(R"({"raw": -3})")), -3);
    // The raw form must stand alone, so a second key is refused.
    EXPECT_THROW(encodeFieldValue(&enable, Json::parse(R"({"raw": 1, "x": 2})")), ToolError);

    // Numbers the catalog does not know hold their integer.
    EXPECT_EQ(encodeFieldValue(nullptr, Json(INT64_MIN)), INT64_MIN);
    // 2^63 fits an unsigned JSON number but not the signed 64-bit field.
    EXPECT_THROW(encodeFieldValue(nullptr, Json(std::uint64_t{1} << 63)), ToolError);
    EXPECT_THROW(encodeFieldValue(nullptr, Json(true)), ToolError);
    EXPECT_EQ(decodeFieldValue(nullptr, -7), Json(-7));
}

TEST(SampleTypes, SamplesRoundTripAndRefuseWhatTheTypeCannotHold) {
    const SampleType& int16 = *findSampleType("int16");
    const Json samples = Json::parse("[0, -32768, 32767, 5]");
    const std::vector<std::uint8_t> bytes = encodeSamples(int16, samples);
    // Two bytes a sample, low byte first: -32768 is 00 80 and 32767 is FF 7F.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 0, 0x80, 0xFF, 0x7F, 5, 0}));
    EXPECT_EQ(decodeSamples(int16, bytes), samples);
    EXPECT_THROW(encodeSamples(int16, Json::parse("[32768]")), ToolError);
    EXPECT_THROW(encodeSamples(*findSampleType("uint8"), Json::parse("[-1]")), ToolError);
    EXPECT_THROW(encodeSamples(*findSampleType("uint64"), Json::parse("[1.5]")), ToolError);
    // 1e300 is far above the largest float, about 3.4e38, and must not turn into infinity.
    EXPECT_THROW(encodeSamples(*findSampleType("float32"), Json::parse("[1e300]")), ToolError);
    const SampleType& uint64 = *findSampleType("uint64");
    // This is 2^64 - 1, which a detour through a signed integer or a double would change.
    const Json big = Json::parse("[18446744073709551615]");
    EXPECT_EQ(decodeSamples(uint64, encodeSamples(uint64, big)), big);
    const SampleType& float64 = *findSampleType("float64");
    const Json reals = Json::parse("[0.1, -2.5e-300]");
    EXPECT_EQ(decodeSamples(float64, encodeSamples(float64, reals)), reals);
}

} // namespace
