/*
 * Rewrites ":name" parameters into "?" in one left-to-right pass. Quoted runs and comments are
 * copied through copyUntil, which appends up to and including the closing text, or up to the end
 * when there is no closing text. For example, "where a = :id and b = ':x'" becomes "where a = ?
 * and b = ':x'" with names ["ID"].
 */
#include "db/named_params.h"

#include <cctype>

namespace db {

namespace {
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}
}  // namespace

PositionalSql toPositional(std::string_view sql) {
    PositionalSql out;
    out.sql.reserve(sql.size());
    std::size_t i = 0;
    auto copyUntil = [&](std::string_view closing) {
        std::size_t end = sql.find(closing, i);
        end = end == std::string_view::npos ? sql.size() : end + closing.size();
        out.sql.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // A doubled quote inside reads as the quote closing and reopening: same result.
            out.sql += c;
            ++i;
            copyUntil(std::string_view(&c, 1));
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // A line comment is copied through its newline, which is copied too.
            copyUntil("\n");
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            copyUntil("*/");
        } else if (c == ':' && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
            std::size_t start = ++i;
            while (i < sql.size() && isNameChar(sql[i])) ++i;
            std::string name(sql.substr(start, i - start));
            for (char& ch : name)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            out.names.push_back(std::move(name));
            out.sql += '?';
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

}  // namespace db
