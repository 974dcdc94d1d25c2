#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace db {

// A statement with its ":name" parameters turned into the positional "?" that Firebird
// takes; names are kept in order of appearance, upper-cased (a name may appear twice).
struct PositionalSql {
    std::string sql;
    std::vector<std::string> names;
};

// Quoted texts, quoted identifiers and comments are left alone.
PositionalSql toPositional(std::string_view sql);

}  // namespace db
