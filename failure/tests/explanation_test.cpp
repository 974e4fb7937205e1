#include "failure/explanation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using quellrec::failure::explanationOf;
using quellrec::failure::throwExplained;

// A class of the program's own, derived further down than the standard ones.
class DerivedError : public std::runtime_error {
public:
    DerivedError() : std::runtime_error("Invalid value") {}
};

// The explained exception is caught by its own type with its own text, and carries the
// explanation; handlers for a base catch it too.
TEST(Explanation, KeepsTheTypeAndTextAndCarriesTheExplanation) {
    try {
        throwExplained(std::out_of_range("map::at"), "channel 1: no sample rate");
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "map::at");
        EXPECT_EQ(explanationOf(error), "channel 1: no sample rate");
    }
    try {
        throwExplained(DerivedError(), "set_range(1, 0, -4)");
    } catch (const std::exception& error) {
        EXPECT_NE(dynamic_cast<const DerivedError*>(&error), nullptr);
        EXPECT_STREQ(error.what(), "Invalid value");
        EXPECT_EQ(explanationOf(error), "set_range(1, 0, -4)");
    }
}

TEST(Explanation, IsEmptyWhereNoneWasGiven) {
    EXPECT_EQ(explanationOf(std::runtime_error("stoi")), "");
    // An exception nested for another reason is no explanation.
    try {
        try {
            throw std::runtime_error("inner");
        } catch (...) {
            std::throw_with_nested(std::logic_error("outer"));
        }
    } catch (const std::logic_error& error) {
        EXPECT_EQ(explanationOf(error), "");
    }
}

} // namespace
