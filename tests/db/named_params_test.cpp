/*
 * Checks toPositional: each :name outside quotes and comments becomes ?, and its name is listed
 * upper-cased in order, with a repeat listed again. Quoted text, double-quoted identifiers,
 * comments and a ':' between operators stay as written.
 */
#include "db/named_params.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* sql;
    const char* positional;
    std::vector<std::string> names;
};

TEST(NamedParams, TurnsNamesIntoPositionsAndLeavesQuotedTextAlone) {
    const Case cases[] = {
        {"select * from comis where cdcom = :cdcom and senha = :Senha",
         "select * from comis where cdcom = ? and senha = ?",
         {"CDCOM", "SENHA"}},
        {"update t set a = :v where b = :v", "update t set a = ? where b = ?", {"V", "V"}},
        {"select ':no' from t where x = :yes", "select ':no' from t where x = ?", {"YES"}},
        {"select 'it''s :no' from t", "select 'it''s :no' from t", {}},
        {"select \"A:B\" from t -- :no\nwhere c = :c /* :no */",
         "select \"A:B\" from t -- :no\nwhere c = ? /* :no */",
         {"C"}},
        {"select a || ':' || b from t", "select a || ':' || b from t", {}},
    };
    // The SQL is streamed with each failure to tell the cases apart.
    for (const auto& c : cases) {
        auto p = db::toPositional(c.sql);
        EXPECT_EQ(p.sql, c.positional) << c.sql;
        EXPECT_EQ(p.names, c.names) << c.sql;
    }
}

}  // namespace
