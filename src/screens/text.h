#pragma once
#include <string>
#include <string_view>

namespace screens {

// Blanks and control characters around a typed text go; what is inside stays.
inline std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace screens
