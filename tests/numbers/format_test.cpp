/*
 * Checks the three writers in numbers/format.h against tables of expected text: formatAmount for
 * doubles, formatDecimal for an int64 scaled by a power of ten, and formatQuantity for a shortest
 * form that takes no pattern. The output puts a comma before the decimals and dots between groups
 * of three, while the patterns use the opposite signs. Each table-driven test streams its inputs
 * after the check, so a failing row names itself.
 */
#include "numbers/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Most cases share this pattern. "0.00" asks for at least one integer digit and exactly two
// decimals, and the commas turn on grouping by three, so 1234.5 is written "1.234,50".
constexpr const char* kGrouped = "#,###,##0.00";

// The number of decimals in the pattern decides where rounding happens. For example, 2.5 with "0"
// becomes "3", and 1.2345 with "0.000" becomes "1,235".
TEST(FormatAmount, WritesEachPattern) {
    struct Case {
        double value;
        const char* pattern;
        std::string expected;
    };
    // The three grouped patterns write the same text, so where the commas sit does not change the
    // group size; patterns without a comma never group. 1e20 is written with all its digits, not
    // in exponent form. Leading zeros set the minimum integer digits: "000.0" pads 1.5 to "001,5",
    // and with "0,000.00" the padding itself is grouped, giving "0.001,50".
    const std::vector<Case> cases = {
        {1234.5, "#,###,##0.00", "1.234,50"},
        {1234.5, "####,##0.00", "1.234,50"},
        {1234.5, ",0.00", "1.234,50"},
        {1234.5, "####0.00", "1234,50"},
        {1234567.891, kGrouped, "1.234.567,89"},
        {1234567.891, "####0.00", "1234567,89"},
        {123456.0, kGrouped, "123.456,00"},
        {0.0, kGrouped, "0,00"},
        {0.5, kGrouped, "0,50"},
        {0.5, "####0.00", "0,50"},
        {-1234.5, kGrouped, "-1.234,50"},
        {-1234.5, "####0.00", "-1234,50"},
        {1e20, kGrouped, "100.000.000.000.000.000.000,00"},
        // Patterns beyond the usual two decimals.
        {2.5, "0", "3"},
        {1234.5, "#,##0", "1.235"},
        {1.2345, "0.000", "1,235"},
        {1.5, "000.0", "001,5"},
        {1.5, "0,000.00", "0.001,50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbers::formatAmount(c.value, c.pattern), c.expected)
            << c.value << " with " << c.pattern;
    }
}

// Halves round away from zero on the number as written, not on the binary
// double, which for most of these sits just below the half.
TEST(FormatAmount, RoundsHalvesAsTheNumberReads) {
    struct Case {
        double value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {1.005, "1,01"},
        {0.015, "0,02"},
        {1.115, "1,12"},
        {2.675, "2,68"},
        {10.005, "10,01"},
        {0.125, "0,13"},
        {1234.565, "1.234,57"},
        {999999999.995, "1.000.000.000,00"},
        {0.994, "0,99"},
        {-1.005, "-1,01"},
        {-2.675, "-2,68"},
        {-0.005, "-0,01"},
        // Rounds to zero: no minus.
        {-0.001, "0,00"},
        {-0.004999, "0,00"},
        {-0.0, "0,00"},
    };
    for (const auto& c : cases) {
        // Every case uses kGrouped, so only the rounding varies.
        EXPECT_EQ(numbers::formatAmount(c.value, kGrouped), c.expected) << c.value;
    }
}

TEST(FormatAmount, WritesNothingForNonFiniteValues) {
    for (const double v :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        // With a known pattern, a non-finite value gives an empty string rather than an exception.
        EXPECT_EQ(numbers::formatAmount(v, kGrouped), "") << v;
        // An unknown pattern still throws for these values, so the pattern check is not skipped
        // for them.
        EXPECT_THROW(numbers::formatAmount(v, "R$ 0,00"), std::invalid_argument) << v;
    }
}

TEST(FormatAmount, RefusesUnknownPatterns) {
    // Each text breaks the pattern form in some way: it is empty, has a point with no decimals,
    // has no "0" digit, puts "#" after "0", has a comma after the last digit, has two points, has
    // "#" among the decimals, or holds some other character such as a leading prefix or a trailing
    // blank.
    for (const char* pattern : {"", "abc", "#,##0.", "#.00", "#,###", "0#.00", "#,##0,.00",
                                "0.00.0", "0.0#", "R$ #,##0.00", "#,##0.00 "}) {
        EXPECT_THROW(numbers::formatAmount(1.0, pattern), std::invalid_argument)
            << '"' << pattern << '"';
        // The scale is a valid 0, so only the pattern can be at fault.
        EXPECT_THROW(numbers::formatDecimal(1, 0, pattern), std::invalid_argument)
            << '"' << pattern << '"';
    }
}

// The value is scaled divided by 10 to the power scale, read exactly. For example, 1005 at scale 3
// is 1.005 and rounds up to "1,01" with no binary error, while 1004999 at scale 6 stays below the
// half.
TEST(FormatDecimal, WritesExactDecimals) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t scaled;
        int scale;
        const char* pattern;
        std::string expected;
    };
    // The extremes are covered. max at scale 2 keeps all 19 digits, and min at scale 0 is written
    // whole even though its magnitude does not fit in an int64. A scale of 18 shrinks small values
    // to "0,00", and -4 at scale 3 rounds to zero and drops its minus.
    const std::vector<Case> cases = {
        {1005, 3, kGrouped, "1,01"},
        {-1005, 3, kGrouped, "-1,01"},
        {1004999, 6, kGrouped, "1,00"},
        {123456789, 2, kGrouped, "1.234.567,89"},
        {123456789, 2, "####0.00", "1234567,89"},
        {12345, 0, kGrouped, "12.345,00"},
        {5, 1, kGrouped, "0,50"},
        {5, 3, kGrouped, "0,01"},
        {4, 3, kGrouped, "0,00"},
        {-4, 3, kGrouped, "0,00"},
        {0, 0, kGrouped, "0,00"},
        {99999999999995, 5, kGrouped, "1.000.000.000,00"},
        {123456, 18, kGrouped, "0,00"},
        {max, 2, kGrouped, "92.233.720.368.547.758,07"},
        {min, 0, kGrouped, "-9.223.372.036.854.775.808,00"},
        {min, 18, kGrouped, "-9,22"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbers::formatDecimal(c.scaled, c.scale, c.pattern), c.expected)
            << c.scaled << " scale " << c.scale << " with " << c.pattern;
    }
}

TEST(FormatDecimal, RefusesScalesOutsideTheColumnRange) {
    for (const int scale : {-1, 19}) {
        // Scales 0 and 18 are used above; -1 and 19, just outside them, throw.
        EXPECT_THROW(numbers::formatDecimal(1, scale, kGrouped), std::invalid_argument) << scale;
    }
}

// formatQuantity never groups, keeps at most six decimals and drops trailing zeros. For example,
// 1.2345675 gives "1,234568", 9.9999996 carries to "10", and 0.1 + 0.2 prints "0,3". Values that
// round to zero print "0" with no minus, and non-finite values print nothing.
TEST(FormatQuantity, WritesTheShortestForm) {
    struct Case {
        double value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {2.0, "2"},
        {2.5, "2,5"},
        {0.1 + 0.2, "0,3"},
        {1234.5, "1234,5"},
        {-3.0, "-3"},
        {-2.25, "-2,25"},
        {0.0, "0"},
        {-0.0, "0"},
        {1e15, "1000000000000000"},
        {0.123456, "0,123456"},
        {1.2345674, "1,234567"},
        {1.2345675, "1,234568"},
        {0.0000005, "0,000001"},
        {9.9999996, "10"},
        {1e-7, "0"},
        {-1e-7, "0"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbers::formatQuantity(c.value), c.expected) << c.value;
    }
}

}  // namespace
