#include "numbers/parse.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

namespace numbers {
namespace {

// The largest scale accepted: 10^18 still fits in an int64, 10^19 does not.
constexpr int kMaxScale = 18;  // NUMERIC(18, s)

// Empty text counts as all digits; split relies on this for an absent side of the comma and
// rejects the both-empty case itself.
bool allDigits(std::string_view s) {
    return s.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view trimBlanks(std::string_view s) {
    constexpr std::string_view blanks = " \t";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // The length runs from the first to the last non-blank inclusive, e.g. "  12 " gives first 2,
    // last 3, so "12".
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Strips the thousands points from "1.234.567"; false on any other grouping.
bool ungroup(std::string_view grouped, std::string& whole) {
    // Appends to whole group by group: "1.234.567" yields "1", "234", "567", so "1234567".
    // "1234.567" fails on a first group of 4, and "1..234" or "12." fail on an empty group.
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const auto point = grouped.find('.', start);
        const auto group =
            grouped.substr(start, point == std::string_view::npos ? point : point - start);
        const bool sizeOk = first ? !group.empty() && group.size() <= 3 : group.size() == 3;
        if (!sizeOk || !allDigits(group)) return false;
        whole += group;
        if (point == std::string_view::npos) return true;
        start = point + 1;
    }
}

struct Number {
    bool negative = false;
    std::string whole;
    std::string_view fraction;
};

std::optional<Number> split(std::string_view text, bool allowGroups) {
    text = trimBlanks(text);
    Number n;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        n.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only the first comma splits; any later comma lands in the fraction and fails the digit
    // check.
    const auto comma = text.find(',');
    const auto whole = text.substr(0, comma);
    if (comma != std::string_view::npos) n.fraction = text.substr(comma + 1);
    if (!allDigits(n.fraction)) return std::nullopt;  // also refuses a second comma
    // Without grouping, a point reaches allDigits below and fails, so "1.5" is refused.
    if (allowGroups && whole.find('.') != std::string_view::npos) {
        if (!ungroup(whole, n.whole)) return std::nullopt;
    } else {
        if (!allDigits(whole)) return std::nullopt;
        n.whole = whole;
    }
    // Refuses text with no digit at all, such as "", "-" or ",", while ",5" and "5," pass.
    if (n.whole.empty() && n.fraction.empty()) return std::nullopt;
    return n;
}

std::optional<double> toDouble(const std::optional<Number>& n) {
    if (!n) return std::nullopt;
    // Rebuilds the text with a point for from_chars, e.g. "-,5" becomes "-0.5"; an empty whole is
    // written as "0".
    std::string text = n->negative ? "-" : "";
    text += n->whole.empty() ? "0" : n->whole;
    if (!n->fraction.empty()) {
        text += '.';
        text += n->fraction;
    }
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // A value out of double range sets an error code, so it is refused rather than clamped.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // Adding +0.0 turns a -0.0 result into +0.0.
    return value + 0.0;  // "-0" is plain zero
}

std::optional<std::int64_t> toScaled(const std::optional<Number>& n, int scale) {
    // The scale is checked before the text, so a bad scale throws even for rejected text.
    if (scale < 0 || scale > kMaxScale) {
        throw std::invalid_argument("decimal scale " + std::to_string(scale) + " is outside 0..18");
    }
    if (!n) return std::nullopt;
    const auto kept = static_cast<std::size_t>(scale);
    // Digits past the scale may only be zeros: "1,500" with scale 2 passes and keeps "50".
    if (n->fraction.size() > kept &&
        n->fraction.find_first_not_of('0', kept) != std::string_view::npos) {
        return std::nullopt;  // more decimals than the column keeps
    }
    std::string digits = n->whole;
    digits += n->fraction.substr(0, kept);
    // Pads short fractions with zeros: "12,5" with scale 2 gives "12" + "5" + "0", so 1250.
    digits.append(kept - std::min(kept, n->fraction.size()), '0');

    constexpr auto maxPositive =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // A negative result may reach 2^63, one more than the largest positive int64.
    const std::uint64_t limit = n->negative ? maxPositive + 1 : maxPositive;
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Ensures magnitude * 10 + digit stays within limit without overflowing: with magnitude
        // 922337203685477580 and digit 8, (limit - 8) / 10 is 922337203685477579, so the text is
        // refused.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // Unsigned negation wraps to the two's complement value, which C++20 defines.
    return static_cast<std::int64_t>(n->negative ? 0 - magnitude : magnitude);
}

}  // namespace

// The typed forms pass false, so any point is refused; the amount forms accept grouping.
std::optional<double> parseTyped(std::string_view text) { return toDouble(split(text, false)); }

std::optional<double> parseAmount(std::string_view text) { return toDouble(split(text, true)); }

std::optional<std::int64_t> parseTypedDecimal(std::string_view text, int scale) {
    return toScaled(split(text, false), scale);
}

std::optional<std::int64_t> parseAmountDecimal(std::string_view text, int scale) {
    return toScaled(split(text, true), scale);
}

}  // namespace numbers
