/*
 * Converts a Value to the text, number, decimal, date and byte forms that dataset fields read, and
 * supplies the local clock and day arithmetic. Text is written in the store's regional style, with
 * a decimal comma and day/month/year dates. Each as* method switches on kind(); asInteger and
 * asDecimal hand the kinds they don't treat to asFloat, which parses text and throws db::Error for
 * anything that is not a number.
 */
#include "db/value.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "db/error.h"

namespace db {

namespace {

// There is no overflow check; 10^18 is the largest power of ten an int64 holds.
std::int64_t pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// The regional form of the store: decimal comma, no grouping, no trailing zeros.
std::string decimalText(Decimal d) {
    bool negative = d.scaled < 0;
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(d.scaled) : static_cast<std::uint64_t>(d.scaled);
    std::string digits = std::to_string(magnitude);
    if (d.scale > 0) {
        // Pads so at least one whole digit remains. Scaled -5 at scale 3 gives "5", padded to
        // "0005", split into "0" and "005", and written "-0,005". Scaled 1500 at scale 2 loses its
        // all-zero fraction and writes "15".
        if (digits.size() <= static_cast<std::size_t>(d.scale))
            digits.insert(0, static_cast<std::size_t>(d.scale) - digits.size() + 1, '0');
        std::string whole = digits.substr(0, digits.size() - d.scale);
        std::string frac = digits.substr(digits.size() - d.scale);
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
        digits = frac.empty() ? whole : whole + "," + frac;
    }
    if (negative && digits != "0") digits.insert(0, "-");
    return digits;
}

// Gives the shortest fixed text that reads back as the same double, with the point swapped for a
// comma and no grouping; std::to_string is used only if to_chars fails.
std::string floatText(double v) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s = ec == std::errc{} ? std::string(buf, end) : std::to_string(v);
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

std::string two(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string dateText(Date d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
    return buf;
}

}  // namespace

// Goes through double division, so the result need not be exact.
double Decimal::toDouble() const {
    return static_cast<double>(scaled) / static_cast<double>(pow10(scale));
}

std::string Value::asString() const {
    switch (kind()) {
        case Kind::Null:
            return {};
        case Kind::Integer:
            return std::to_string(std::get<std::int64_t>(v_));
        case Kind::Float:
            return floatText(std::get<double>(v_));
        case Kind::Decimal:
            return decimalText(std::get<Decimal>(v_));
        case Kind::Text:
            return std::get<std::string>(v_);
        case Kind::Date:
            return dateText(std::get<Date>(v_));
        case Kind::Timestamp: {
            const auto& t = std::get<Timestamp>(v_);
            // The fraction field is not written.
            return dateText(t.date) + " " + two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
        }
        case Kind::Bytes:
            return std::get<Bytes>(v_).data;
    }
    return {};
}

double Value::asFloat() const {
    switch (kind()) {
        case Kind::Null:
            return 0;
        case Kind::Integer:
            return static_cast<double>(std::get<std::int64_t>(v_));
        case Kind::Float:
            return std::get<double>(v_);
        case Kind::Decimal:
            return std::get<Decimal>(v_).toDouble();
        case Kind::Text: {
            // Commas become points, so "1,5" reads as 1.5. The whole text must be consumed, so
            // grouped text such as "1.234,5" throws.
            std::string s = std::get<std::string>(v_);
            for (char& c : s)
                if (c == ',') c = '.';
            double d = 0;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
            if (ec != std::errc{} || p != s.data() + s.size() || s.empty())
                throw Error("'" + std::get<std::string>(v_) + "' is not a valid number");
            return d;
        }
        default:
            throw Error("value is not a number");
    }
}

std::int64_t Value::asInteger() const {
    switch (kind()) {
        case Kind::Null:
            return 0;
        case Kind::Integer:
            return std::get<std::int64_t>(v_);
        case Kind::Decimal: {
            const auto& d = std::get<Decimal>(v_);
            // Integer division truncates toward zero: 1999 at scale 2 gives 19.
            return d.scaled / pow10(d.scale);
        }
        case Kind::Text: {
            // There is no comma handling here, so "12,5" throws.
            const auto& s = std::get<std::string>(v_);
            std::int64_t n = 0;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
            if (ec != std::errc{} || p != s.data() + s.size() || s.empty())
                throw Error("'" + s + "' is not a valid integer");
            return n;
        }
        default:
            // Float rounds half away from zero; Date, Timestamp and Bytes reach asFloat's default
            // and throw.
            return static_cast<std::int64_t>(std::llround(asFloat()));
    }
}

Decimal Value::asDecimal() const {
    switch (kind()) {
        case Kind::Null:
            return {};
        case Kind::Integer:
            return {std::get<std::int64_t>(v_), 0};
        case Kind::Decimal:
            return std::get<Decimal>(v_);
        default:
            // Float and Text go through asFloat and are kept to six places, so 2.5 becomes 2500000
            // at scale 6; other kinds throw there.
            return {static_cast<std::int64_t>(std::llround(asFloat() * 1e6)), 6};
    }
}

Date Value::asDate() const {
    if (kind() == Kind::Date) return std::get<Date>(v_);
    if (kind() == Kind::Timestamp) return std::get<Timestamp>(v_).date;
    if (isNull()) return {};
    throw Error("value is not a date");
}

Timestamp Value::asTimestamp() const {
    if (kind() == Kind::Timestamp) return std::get<Timestamp>(v_);
    // A date widens to midnight with a zero fraction.
    if (kind() == Kind::Date) return {std::get<Date>(v_), 0, 0, 0, 0};
    if (isNull()) return {};
    throw Error("value is not a timestamp");
}

const std::string& Value::bytes() const {
    if (kind() == Kind::Bytes) return std::get<Bytes>(v_).data;
    if (kind() == Kind::Text) return std::get<std::string>(v_);
    // A reference is returned, so null needs an object that outlives the call. The other
    // references point into v_ and stay valid only while this Value is unchanged.
    static const std::string empty;
    if (isNull()) return empty;
    throw Error("value is not text or a blob");
}

Date today() { return now().date; }

Timestamp now() {
    auto tp = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm local{};
    // localtime_r is the POSIX reentrant form, which fills local without shared static state.
    localtime_r(&t, &local);
    // Takes the microseconds past the whole second and divides them by 100: 123456 µs gives 1234.
    auto tenThousandths =
        std::chrono::duration_cast<std::chrono::microseconds>(tp.time_since_epoch()).count() %
        1000000 / 100;
    return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(tenThousandths)};
}

Date addDays(Date d, int days) {
    using namespace std::chrono;
    // Adding through sys_days carries across month and year ends, and a negative count goes back.
    sys_days sd = year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)},
                                 day{static_cast<unsigned>(d.day)}};
    year_month_day r{sd + std::chrono::days{days}};
    return {static_cast<int>(r.year()), static_cast<int>(static_cast<unsigned>(r.month())),
            static_cast<int>(static_cast<unsigned>(r.day()))};
}

}  // namespace db
