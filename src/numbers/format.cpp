#include "numbers/format.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace numbers {
namespace {

constexpr int kMaxScale = 18;                 // NUMERIC(18, s)
constexpr std::size_t kQuantityDecimals = 6;  // quantities are NUMERIC(18, 6)

struct Layout {
    bool grouped = false;
    std::size_t minWholeDigits = 0;
    std::size_t decimals = 0;
};

Layout readPattern(std::string_view pattern) {
    const auto unknown = [pattern] {
        return std::invalid_argument("unknown amount pattern \"" + std::string(pattern) + "\"");
    };
    const auto point = pattern.find('.');
    const auto whole = pattern.substr(0, point);
    Layout layout;
    for (const char c : whole) {
        if (c == ',') {
            layout.grouped = true;
        } else if (c == '0') {
            ++layout.minWholeDigits;
        } else if (c != '#' || layout.minWholeDigits > 0) {  // "#" after a "0" means nothing
            throw unknown();
        }
    }
    if (layout.minWholeDigits == 0 || whole.back() == ',') throw unknown();
    if (point != std::string_view::npos) {
        const auto fraction = pattern.substr(point + 1);
        if (fraction.empty() || fraction.find_first_not_of('0') != std::string_view::npos)
            throw unknown();
        layout.decimals = fraction.size();
    }
    return layout;
}

// A number kept as the decimal digits a person reads, so rounding happens on
// those digits rather than on the binary value.
struct Digits {
    bool negative = false;
    std::string whole;
    std::string fraction;
};

// Adds one to the last digit; true when it carries out of the front.
bool increment(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

// Rounds half away from zero: the digits are the magnitude, so rounding the
// magnitude up is away from zero for either sign.
void roundTo(Digits& d, std::size_t decimals) {
    if (d.fraction.size() <= decimals) {
        d.fraction.append(decimals - d.fraction.size(), '0');
        return;
    }
    const bool up = d.fraction[decimals] >= '5';
    d.fraction.resize(decimals);
    if (up && increment(d.fraction) && increment(d.whole)) d.whole.insert(d.whole.begin(), '1');
}

Digits fromDouble(double value) {
    // Fixed notation without precision gives the shortest text that reads
    // back as the same double: 1.005 stays "1.005".
    char buf[400];  // the longest double in fixed notation is under 330 chars
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc{}) throw std::logic_error("double does not fit in its text buffer");
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    Digits d;
    if (text.front() == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    const auto point = text.find('.');
    d.whole = text.substr(0, point);
    if (point != std::string_view::npos) d.fraction = text.substr(point + 1);
    return d;
}

Digits fromScaled(std::int64_t scaled, int scale) {
    if (scale < 0 || scale > kMaxScale) {
        throw std::invalid_argument("decimal scale " + std::to_string(scale) + " is outside 0..18");
    }
    // Through unsigned so that the most negative value has a magnitude too.
    const auto magnitude =
        scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    std::string text = std::to_string(magnitude);
    const auto digits = static_cast<std::size_t>(scale);
    if (text.size() <= digits) text.insert(0, digits + 1 - text.size(), '0');
    Digits d;
    d.negative = scaled < 0;
    d.whole = text.substr(0, text.size() - digits);
    d.fraction = text.substr(text.size() - digits);
    return d;
}

// Writes already rounded digits; an empty fraction writes no comma.
std::string render(Digits d, bool grouped, std::size_t minWholeDigits) {
    d.whole.erase(0, d.whole.find_first_not_of('0'));
    if (d.whole.size() < minWholeDigits) d.whole.insert(0, minWholeDigits - d.whole.size(), '0');
    const bool zero = d.whole.find_first_not_of('0') == std::string::npos &&
                      d.fraction.find_first_not_of('0') == std::string::npos;
    std::string out;
    if (d.negative && !zero) out += '-';
    for (std::size_t i = 0; i < d.whole.size(); ++i) {
        out += d.whole[i];
        const auto left = d.whole.size() - i - 1;
        if (grouped && left > 0 && left % 3 == 0) out += '.';
    }
    if (!d.fraction.empty()) {
        out += ',';
        out += d.fraction;
    }
    return out;
}

std::string renderAmount(Digits d, const Layout& layout) {
    roundTo(d, layout.decimals);
    return render(std::move(d), layout.grouped, layout.minWholeDigits);
}

}  // namespace

std::string formatAmount(double value, std::string_view pattern) {
    const Layout layout = readPattern(pattern);
    if (!std::isfinite(value)) return {};
    return renderAmount(fromDouble(value), layout);
}

std::string formatDecimal(std::int64_t scaled, int scale, std::string_view pattern) {
    const Layout layout = readPattern(pattern);
    return renderAmount(fromScaled(scaled, scale), layout);
}

std::string formatQuantity(double value) {
    if (!std::isfinite(value)) return {};
    Digits d = fromDouble(value);
    roundTo(d, kQuantityDecimals);
    const auto last = d.fraction.find_last_not_of('0');
    d.fraction.resize(last == std::string::npos ? 0 : last + 1);
    return render(std::move(d), false, 1);
}

}  // namespace numbers
