/*
 * Checks which characters of a typed text the integer and decimal filters keep, and that a verdict
 * depends on the characters before it until reset.
 */
#include "ui/InvalidCharDetector.h"

#include <gtest/gtest.h>

using namespace altivue;

namespace {

struct Case {
    const char* typed;
    const char* kept;
};

TEST(InvalidCharDetector, IntegerKeepsDigitsAndALeadingMinus) {
    // In "x-5" even the refused x costs the minus its leading place, leaving "5". The last literal
    // is split because \xb01 would read as one hex escape.
    const Case cases[] = {{"-12-3", "-123"},
                          {"x-5", "5"},
                          {"42", "42"},
                          {"-", "-"},
                          {"--1", "-1"},
                          {"1.5", "15"},
                          {"", ""},
                          {" 7", "7"},
                          {"0-0", "00"},
                          {"\xb0"
                           "1",
                           "1"}};
    InvalidIntDetector filter;
    // One filter serves every case, so "-" after "42" passes only if no state carries over.
    for (const Case& c : cases) EXPECT_EQ(filterText(filter, c.typed), c.kept) << c.typed;
}

TEST(InvalidCharDetector, DecimalKeepsOneSignAndOnePoint) {
    // Here a refused character leaves the sign open: "x-5" gives "-5", but the kept point in ".-1"
    // closes it.
    const Case cases[] = {{"-1.2.3", "-1.23"}, {".5", ".5"},  {"x-5", "-5"}, {"1.-5", "1.5"},
                          {"-.5", "-.5"},      {"12", "12"},  {"1e5", "15"}, {"..", "."},
                          {"5-", "5"},         {"-x1", "-1"}, {".-1", ".1"}, {"-,5", "-5"}};
    InvalidDoubleDetector filter;
    for (const Case& c : cases) EXPECT_EQ(filterText(filter, c.typed), c.kept) << c.typed;
}

TEST(InvalidCharDetector, ResetStartsAFreshText) {
    InvalidIntDetector integer;
    EXPECT_TRUE(integer.accept('1'));
    EXPECT_FALSE(integer.accept('-'));
    // Without this the next minus would still follow the 1 and be refused.
    integer.reset();
    EXPECT_TRUE(integer.accept('-'));

    InvalidDoubleDetector decimal;
    EXPECT_TRUE(decimal.accept('.'));
    EXPECT_FALSE(decimal.accept('.'));
    decimal.reset();
    EXPECT_TRUE(decimal.accept('.'));
}

}  // namespace
