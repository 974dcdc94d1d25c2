#pragma once
#include <string>
#include <string_view>

namespace db {

bool isValidUtf8(std::string_view s);

// Store databases in WIN1252 or charset NONE hand us raw bytes: anything that is not
// valid UTF-8 is taken as WIN1252, so no stored text can break an answer to the browser.
std::string toUtf8(std::string_view raw);

}  // namespace db
