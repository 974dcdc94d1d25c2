#pragma once

// Reading numbers in the Brazilian form (decimal comma, thousands point).

#include <cstdint>
#include <optional>
#include <string_view>

namespace numbers {

// Reads a number as a clerk types it: an optional "+" or "-", digits and at
// most one decimal comma, nothing else. No thousands points ("1.5" and
// "1.234,50" are rejected) and no exponents. At least one digit is needed;
// either side of the comma may be empty (",5" is 0.5, "5," is 5).
// Blanks (spaces, tabs) around the number are ignored, since phone keyboards
// add them; blanks inside are not.
// Returns nullopt for anything else, including numbers too large or too
// small in magnitude for a double (other than zero itself).
// "-0" reads as 0.
std::optional<double> parseTyped(std::string_view text);

// Reads an amount a screen wrote: everything parseTyped accepts, plus the
// thousands-grouped form ("1.234,50", "-1.234.567,89", "12.345" = 12345).
// When grouped, the first group has 1 to 3 digits and every later one
// exactly 3.
std::optional<double> parseAmount(std::string_view text);

// Exact variants for money: the value times 10^scale, e.g. "12,5" with
// scale 2 is 1250. Nullopt when the text is rejected as above, when it has
// non-zero digits beyond `scale` decimals ("1,005" with scale 2; trailing
// zeros are fine), or when the result does not fit in 64 bits.
// Throws std::invalid_argument on a scale outside 0..18.
std::optional<std::int64_t> parseTypedDecimal(std::string_view text, int scale);
std::optional<std::int64_t> parseAmountDecimal(std::string_view text, int scale);

}  // namespace numbers
