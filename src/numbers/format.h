#pragma once

// Writing numbers the way a Brazilian store reads them: decimal comma,
// thousands point ("1.234,50").

#include <cstdint>
#include <string>
#include <string_view>

namespace numbers {

// Writes an amount laid out by a display pattern such as "#,###,##0.00",
// "####0.00" or ",0.00":
//   - a "," anywhere before the "." groups the whole part in thousands;
//   - the "0"s before the "." are the fewest digits of the whole part written
//     (zero-padded), and there must be at least one;
//   - the "0"s after the "." are the decimals written; no "." means none.
// The value is rounded to those decimals, halves away from zero, as the
// number reads in decimal (1.005 -> "1,01"), not as the double is stored.
// Negatives get a leading "-", unless they round to zero ("0,00").
// Throws std::invalid_argument on a pattern it does not know.
// NaN and infinities write "" (an empty cell rather than a wrong amount);
// the pattern is still checked first.
std::string formatAmount(double value, std::string_view pattern);

// Same as formatAmount for an exact decimal, scaled / 10^scale, as read from
// a NUMERIC(18, scale) column: 1005 with scale 3 is 1.005 and writes "1,01".
// Throws std::invalid_argument on an unknown pattern or a scale outside 0..18.
std::string formatDecimal(std::int64_t scaled, int scale, std::string_view pattern);

// Writes a quantity in its shortest form: decimal comma, no grouping,
// rounded (halves away from zero) to at most 6 decimals and without
// trailing zeros: 2 -> "2", 2.5 -> "2,5", 0.1 + 0.2 -> "0,3".
// A quantity that rounds to zero writes "0". NaN and infinities write "".
std::string formatQuantity(double value);

}  // namespace numbers
