/*
 * Checks the four readers in numbers/parse.h. parseTyped and parseAmount return an optional
 * double, while parseTypedDecimal and parseAmountDecimal return an optional int64 scaled by 10 to
 * the power scale. kTyped holds what every reader must accept, and kNeverNumbers holds what every
 * reader must refuse with nullopt; the Amount readers also take dot-grouped thousands, which the
 * Typed readers refuse. The last test writes values with formatDecimal and reads them back, tying
 * these readers to the writers.
 */
#include "numbers/parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "numbers/format.h"

namespace {

// A text and the double it must read as. The comparison is exact, so a reader must produce the
// same double as the literal, as for "0,1".
struct Accepted {
    std::string text;
    double value;
};

// What a clerk may type; every reader must take these.
const std::vector<Accepted> kTyped = {
    {"12", 12.0},        {"0", 0.0},       {"-0", 0.0},       {"+7", 7.0},      {"-3,5", -3.5},
    {"1234,50", 1234.5}, {"0,1", 0.1},     {"007,250", 7.25}, {",5", 0.5},      {"-,5", -0.5},
    {"5,", 5.0},         {" 12,5 ", 12.5}, {"\t8\t", 8.0},    {"12,5  ", 12.5},
};

// Rejected by every reader.
const std::vector<std::string> kNeverNumbers = {
    "",
    "   ",
    "-",
    "+",
    ",",
    "-,",
    " , ",
    "1,2,3",
    "abc",
    "1e5",
    "1E5",
    "--1",
    "+-1",
    "1-",
    "- 1",
    "1 000",
    "12,5a",
    "0x10",
    "inf",
    "nan",
    ".5",
    "1.",
    "1..234",
    "1.23,5",
    "1234.567,0",
    "1,234.567",
    "1.2345",
    "1.234.56",
    ".123",
    "1.234.",
    "-.123",
    "1.234,5,6",
    "1.234,5.0",
    "1\xc2\xa0"
    "234",
};

// ASSERT_TRUE returns only from this helper, so a missing value skips the dereference below but
// lets the calling loop go on to the next text. The last check is needed because EXPECT_EQ treats
// -0.0 and 0.0 as equal; it fails when a zero comes back with its sign bit set, as "-0" could.
void expectValue(const std::optional<double>& got, double expected, const std::string& text) {
    ASSERT_TRUE(got.has_value()) << '"' << text << '"';
    EXPECT_EQ(*got, expected) << '"' << text << '"';
    EXPECT_FALSE(std::signbit(*got) && expected == 0.0) << "negative zero from \"" << text << '"';
}

TEST(ParseTyped, AcceptsWhatAClerkTypes) {
    for (const auto& c : kTyped) expectValue(numbers::parseTyped(c.text), c.value, c.text);
}

TEST(ParseTyped, RejectsEverythingElse) {
    // This works on a copy, so the shared list stays the same for the other readers. The added
    // texts are grouped amounts, which parseTyped must refuse, and a 400-digit number.
    std::vector<std::string> rejected = kNeverNumbers;
    // Grouped amounts are for reading back what a screen wrote, not for typing.
    rejected.insert(rejected.end(),
                    {"1.5", "1.234,50", "12.345", "-1.234.567,89", std::string(400, '9')});
    for (const auto& text : rejected) {
        EXPECT_EQ(numbers::parseTyped(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(ParseAmount, AcceptsTypedAndGroupedAmounts) {
    // Grouping allows a first group of one to three digits, then groups of exactly three, as in
    // "999.999" and "1.000.000". " +1.234, " shows that a sign, surrounding blanks and an empty
    // decimal part are still allowed alongside grouping.
    std::vector<Accepted> accepted = kTyped;
    accepted.insert(accepted.end(), {
                                        {"1.234,50", 1234.5},
                                        {"-1.234.567,89", -1234567.89},
                                        {"12.345", 12345.0},
                                        {"999.999", 999999.0},
                                        {"1.000.000", 1000000.0},
                                        {" +1.234, ", 1234.0},
                                        {"1.000.000.000,00", 1e9},
                                    });
    for (const auto& c : accepted) expectValue(numbers::parseAmount(c.text), c.value, c.text);
}

TEST(ParseAmount, RejectsWrongGrouping) {
    std::vector<std::string> rejected = kNeverNumbers;
    // This adds groups that are not three digits long ("1.5", "1234.567") and blanks next to a
    // separator.
    rejected.insert(rejected.end(), {"1.5", "1234.567", "1.234 ,50", "1. 234"});
    for (const auto& text : rejected) {
        EXPECT_EQ(numbers::parseAmount(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(ParseDecimal, ReadsMoneyExactly) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::string text;
        int scale;
        std::optional<std::int64_t> typed;   // parseTypedDecimal
        std::optional<std::int64_t> amount;  // parseAmountDecimal
    };
    // Extra decimals are refused, not rounded: "1,005" at scale 2 gives nullopt, while "1,500" at
    // scale 1 gives 15 because only zeros are dropped. The bounds are exact:
    // "92233720368547758,07" at scale 2 is the int64 maximum and ",08" is one past it, while the
    // negative side reaches ",08", the minimum.
    const std::vector<Case> cases = {
        {"12,5", 2, 1250, 1250},
        {"1,005", 3, 1005, 1005},
        {"-0,01", 2, -1, -1},
        {"-0", 2, 0, 0},
        {",5", 0, std::nullopt, std::nullopt},
        {"7", 0, 7, 7},
        {"7,", 1, 70, 70},
        {"1,500", 1, 15, 15},
        {"1,005", 2, std::nullopt, std::nullopt},
        {"1.234,50", 2, std::nullopt, 123450},
        {"-1.234.567,89", 2, std::nullopt, -123456789},
        {"1,5", 18, 1'500'000'000'000'000'000, 1'500'000'000'000'000'000},
        {"92233720368547758,07", 2, max, max},
        {"92.233.720.368.547.758,07", 2, std::nullopt, max},
        {"92233720368547758,08", 2, std::nullopt, std::nullopt},
        {"-92233720368547758,08", 2, min, min},
        {"-92233720368547758,09", 2, std::nullopt, std::nullopt},
        {"99999999999999999999", 0, std::nullopt, std::nullopt},
        {"abc", 2, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Both readers are checked on every row, so a row whose two columns differ shows where
        // grouping decides the result.
        EXPECT_EQ(numbers::parseTypedDecimal(c.text, c.scale), c.typed)
            << '"' << c.text << "\" scale " << c.scale;
        EXPECT_EQ(numbers::parseAmountDecimal(c.text, c.scale), c.amount)
            << '"' << c.text << "\" scale " << c.scale;
    }
}

TEST(ParseDecimal, RefusesScalesOutsideTheColumnRange) {
    for (const int scale : {-1, 19}) {
        // A bad scale throws, unlike bad text, which only gives nullopt.
        EXPECT_THROW(numbers::parseTypedDecimal("1", scale), std::invalid_argument) << scale;
        EXPECT_THROW(numbers::parseAmountDecimal("1", scale), std::invalid_argument) << scale;
    }
}

// A screen must read back exactly the money it wrote, in every layout.
TEST(ParseDecimal, ReadsBackWrittenAmounts) {
    // Zero, small and negative amounts and both int64 ends are each written in the four layouts
    // and read back at scale 2. Equality means no layout loses or alters a cent.
    for (const std::int64_t cents :
         {std::int64_t{0}, std::int64_t{5}, std::int64_t{-99}, std::int64_t{123450},
          std::int64_t{-100000}, std::int64_t{123456789012},
          std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        for (const char* pattern : {"#,###,##0.00", "####,##0.00", ",0.00", "####0.00"}) {
            const std::string written = numbers::formatDecimal(cents, 2, pattern);
            EXPECT_EQ(numbers::parseAmountDecimal(written, 2), cents) << written;
        }
    }
}

}  // namespace
