/*
 * Pins down the two building blocks of the read-back checks: the tolerance comparison, through a
 * table of named cases run by one parameterized test, and the exception for a modified setting,
 * through its message text and its place in the exception hierarchy. The tests need no instrument
 * and share no state.
 */
#include "config/value_checks.h"
#include "instrument/exceptions.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

namespace {

using namespace quellrec::config;

constexpr double inf = std::numeric_limits<double>::infinity();
// A quiet NaN compares false with everything, itself included, so a NaN case can only expect
// false.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double largest = std::numeric_limits<double>::max();

// One row of the table: the tolerance is absolute, so rows that model a relative one multiply it
// out themselves, as in 1e6 * 1e-4 = 100.
struct NearlyEqualCase {
    const char* name;
    double actual;
    double requested;
    double tolerance;
    bool expected;
    friend void PrintTo(const NearlyEqualCase& c, std::ostream* out) { *out << c.name; }
};

class NearlyEqualTest : public testing::TestWithParam<NearlyEqualCase> {};

TEST_P(NearlyEqualTest, Decides) {
    const NearlyEqualCase& c = GetParam();
    EXPECT_EQ(nearlyEqual(c.actual, c.requested, c.tolerance), c.expected);
}

// The comparison is strict: a rate off by 99 passes a tolerance of 100, one off by exactly 100
// does not. The same threshold difference of 0.0001 passes against 0.001 and fails against
// 0.00005. The NaN rows use an infinite tolerance to show that not even that lets a NaN match.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearlyEqualTest,
    testing::Values(
        // Sample rate 1e6 with its relative tolerance of 0.01 %: 100.
        NearlyEqualCase{"RateJustInside", 1e6 + 99, 1e6, 1e6 * 1e-4, true},
        NearlyEqualCase{"RateOnTheBoundary", 1e6 + 100, 1e6, 1e6 * 1e-4, false},
        NearlyEqualCase{"RateBelowOnTheBoundary", 1e6 - 100, 1e6, 1e6 * 1e-4, false},
        NearlyEqualCase{"RateOneGigaInside", 999'950'000, 1e9, 1e9 * 1e-4, true},
        NearlyEqualCase{"RateOneGigaOnTheBoundary", 999'900'000, 1e9, 1e9 * 1e-4, false},
        // A request of 0 gives a tolerance of 0: nothing is strictly below it.
        NearlyEqualCase{"ZeroToleranceEqualValues", 0.0, 0.0, 0.0, false},
        // Safe-ground threshold 0.5 read back as 0.5001.
        NearlyEqualCase{"ThresholdWithLargeMaximum", 0.5001, 0.5, 10.0 * 1e-4, true},
        NearlyEqualCase{"ThresholdWithSmallMaximum", 0.5001, 0.5, 0.5 * 1e-4, false},
        NearlyEqualCase{"BothPositiveInfinity", inf, inf, 1.0, true},
        NearlyEqualCase{"BothNegativeInfinity", -inf, -inf, 1.0, true},
        NearlyEqualCase{"OppositeInfinities", inf, -inf, 1.0, false},
        NearlyEqualCase{"OppositeInfinitiesReversed", -inf, inf, inf, false},
        NearlyEqualCase{"OneInfinite", inf, largest, 1.0, false},
        NearlyEqualCase{"LargestFiniteValues", largest, largest, 1.0, true},
        NearlyEqualCase{"NaNActual", nan, 1.0, inf, false},
        NearlyEqualCase{"NaNRequested", 1.0, nan, inf, false},
        NearlyEqualCase{"NaNBoth", nan, nan, inf, false},
        NearlyEqualCase{"NaNWithInfinity", nan, inf, inf, false}),
    [](const testing::TestParamInfo<NearlyEqualCase>& info) { return info.param.name; });

TEST(ValueModifiedExceptionTest, MessageIsPrefixedDetail) {
    EXPECT_STREQ(ValueModifiedException("scp.setSampleRate").what(),
                 "ValueModified: scp.setSampleRate");
    EXPECT_STREQ(ValueModifiedException("chSamplerNext.hasSafeGroundThreshold()").what(),
                 "ValueModified: chSamplerNext.hasSafeGroundThreshold()");
}

// It is no status exception: a handler for those must let it pass to the
// driver's std::exception handler.
TEST(ValueModifiedExceptionTest, IsNotAHardwareException) {
    // The inner handler would swallow the exception if it were a hardware one; only when it passes
    // by does the outer handler see it and compare the message.
    const auto throwModified = [] { throw ValueModifiedException("scp.setSampleRate"); };
    bool caughtAsHardware = false;
    bool caughtAsStd = false;
    try {
        try {
            throwModified();
        } catch (const Lumvex::Hardware::Exception&) {
            caughtAsHardware = true;
        }
    } catch (const std::runtime_error& e) {
        caughtAsStd = std::string(e.what()) == "ValueModified: scp.setSampleRate";
    }
    EXPECT_FALSE(caughtAsHardware);
    EXPECT_TRUE(caughtAsStd);
    // Fails the build rather than the run if the exception is ever derived from the hardware one.
    static_assert(!std::is_base_of_v<Lumvex::Hardware::Exception, ValueModifiedException>);
}

} // namespace
