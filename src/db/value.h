#pragma once
// A value read from or written to the store database.

#include <concepts>
#include <cstdint>
#include <string>
#include <variant>

namespace db {

// Exact decimal: scaled / 10^scale. NUMERIC(18,s) money and quantities stay exact in it.
struct Decimal {
    std::int64_t scaled = 0;
    int scale = 0;
    double toDouble() const;
    bool operator==(const Decimal&) const = default;
};

struct Date {
    int year = 0, month = 0, day = 0;
    bool operator==(const Date&) const = default;
};

struct Timestamp {
    Date date;
    int hour = 0, minute = 0, second = 0;
    int fraction = 0;  // ten-thousandths of a second, as the database keeps them
    bool operator==(const Timestamp&) const = default;
};

// Raw bytes of a binary blob (product pictures).
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};

enum class Kind { Null, Integer, Float, Decimal, Text, Date, Timestamp, Bytes };

class Value {
  public:
    Value() = default;
    Value(std::nullptr_t) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T v) : v_(static_cast<std::int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(Decimal v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(Date v) : v_(v) {}
    Value(Timestamp v) : v_(v) {}
    Value(Bytes v) : v_(std::move(v)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Conversions as a dataset field offers them; a null reads as empty text or 0.
    std::string asString() const;
    std::int64_t asInteger() const;  // throws db::Error when the value is not a number
    double asFloat() const;          // throws db::Error when the value is not a number
    Decimal asDecimal() const;       // exact for integers and decimals; floats kept to 6 places
    Date asDate() const;
    Timestamp asTimestamp() const;
    const std::string& bytes() const;  // text or blob contents

    bool operator==(const Value&) const = default;

  private:
    std::variant<std::monostate, std::int64_t, double, Decimal, std::string, Date, Timestamp, Bytes>
        v_;
};

// Today's date and the current moment on this machine's clock (local time).
Date today();
Timestamp now();
Date addDays(Date d, int days);

}  // namespace db
