#include "db/text_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEncoding, KeepsUtf8AndReadsAnythingElseAsWin1252) {
    struct Case {
        std::string raw, expected;
    };
    const Case cases[] = {
        {"Força Vendas", "Força Vendas"},
        {"Ana", "Ana"},
        {"Jo\xe3o A\xe7\xfa"
         "car",
         "João Açúcar"},
        {"\x80 5,00", "€ 5,00"},
        {"caf\xc3", "cafÃ"},             // a cut-off UTF-8 sequence
        {"\xc0\xaf", "À¯"},              // overlong form is not UTF-8
        {"\xed\xa0\x80", "í\xc2\xa0€"},  // a surrogate is not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db::toUtf8(c.raw), c.expected) << c.raw;
        EXPECT_TRUE(db::isValidUtf8(db::toUtf8(c.raw)));
    }
}

}  // namespace
