#pragma once
#include <cstddef>
#include <string>

namespace ui {

// `bytes` bytes from the system's random source, as lowercase hex.
std::string randomHex(std::size_t bytes);

// A session token: 128 random bits, 32 lowercase hex characters.
inline std::string randomToken() { return randomHex(16); }

}  // namespace ui
