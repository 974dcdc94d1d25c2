/*
 * Sets iIdentificacao on a TUniMainModule, calls AbreConexao and checks which store database
 * m.Conexao ends up on. One test switches from the demo store to an empty one on the same module.
 * The other opens a good connection first, then expects each bad identification or settings file
 * to make AbreConexao return false and leave the connection closed rather than still on the
 * earlier store.
 */
#include <gtest/gtest.h>

#include "db/query.h"
#include "session/main_module.h"
#include "support/installation.h"

namespace {

using testing_support::Installation;

// Counts the rows of loja and reads the count back as text: "2" on the demo store and "0" on the
// empty one tell the two databases apart.
std::string fantasia(TUniMainModule& m) {
    db::Query q(m.Conexao, "select count(*) from loja");
    q.open();
    return q.fieldByName("COUNT").asString();
}

TEST(AbreConexao, OpensTheStoreOfTheIdentificationAndSwitchesOnASecondLogin) {
    Installation inst;
    inst.addDemoStore("DEMO");
    inst.addEmptyStore("VAZIA");
    TUniMainModule m;
    m.iIdentificacao = "DEMO";
    ASSERT_TRUE(m.AbreConexao());
    EXPECT_EQ(fantasia(m), "2");
    m.iIdentificacao = "VAZIA";
    ASSERT_TRUE(m.AbreConexao());
    EXPECT_EQ(fantasia(m), "0");
}

TEST(AbreConexao, RefusesAndFailsWithTheConnectionClosed) {
    struct Case {
        const char* name;
        const char* id;
        const char* settings;
    };
    const Case cases[] = {
        {"climbs out of the folder", "..\\DEMO", "[Rest]\nPasta=@PASTA@\n"},
        {"holds a slash", "DEMO/../DEMO", "[Rest]\nPasta=@PASTA@\n"},
        {"unknown installation", "NENHUMA", "[Rest]\nPasta=@PASTA@\n"},
        {"empty identification", "", "[Rest]\nPasta=@PASTA@\n"},
        {"no settings file: the Windows folder", "DEMO", nullptr},
        {"unknown protocol", "DEMO", "[Rest]\nPasta=@PASTA@\nProtocolo=IPX\n"},
        {"no server listening", "DEMO",
         "[Rest]\nPasta=@PASTA@\nProtocolo=TCPIP\nServidor=127.0.0.1\nPorta=1\n"},
    };
    for (const auto& c : cases) {
        // Each case gets a new Installation, so its settings change or removal cannot reach the
        // next case.
        Installation inst;
        inst.addDemoStore("DEMO");
        TUniMainModule m;
        m.iIdentificacao = "DEMO";
        ASSERT_TRUE(m.AbreConexao()) << c.name;  // a good login first: it must be closed after
        m.iIdentificacao = c.id;
        if (c.settings)
            inst.writeSettings(c.settings);
        else
            std::filesystem::remove("../BrivaneWeb.ini");
        EXPECT_FALSE(m.AbreConexao()) << c.name;
        EXPECT_FALSE(m.Conexao.connected()) << c.name;
    }
}

}  // namespace
