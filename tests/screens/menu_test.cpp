/*
 * Logs in through the Phone in SetUp with store 002 and user 001, stopping the test at once if
 * MainmForm is not on top. Each test then clicks menu buttons and checks the session fields and
 * query those clicks leave on the module.
 */
#include <gtest/gtest.h>

#include "session/main_module.h"
#include "support/installation.h"
#include "support/phone.h"

namespace {

class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        inst.addDemoStore("DEMO");
        phone.type("edtIdentificacao", "DEMO");
        phone.type("edtLoja", "002");
        phone.type("edtUsuario", "001");
        phone.type("edtSenha", "1234");
        phone.click("UnimButton1");
        ASSERT_EQ(phone.top(), "MainmForm");
    }
    testing_support::Installation inst;
    TUniMainModule module;
    testing_support::Phone phone{module};
};

TEST_F(MenuTest, PriceLookupLeavesNoOrderOpen) {
    // All three start non-zero, so the checks show the lookup button clears them rather than
    // leaving their defaults.
    module.iCodMesa = module.iNumeroMesa = module.iCodCliente = 510;
    phone.click("uBtnConsulta");
    EXPECT_EQ(module.iCodMesa, 0);
    EXPECT_EQ(module.iNumeroMesa, 0);
    EXPECT_EQ(module.iCodCliente, 0);
    EXPECT_EQ(module.iNomeCliente, "Consulta Preços");
}

TEST_F(MenuTest, OrdersAndStatementsSetTheModeOfTheOrderList) {
    phone.click("UnimButton3");
    EXPECT_EQ(module.iOrigem, "PEDIDOS");
    phone.click("UnimButton4");
    EXPECT_EQ(module.iOrigem, "EXTRATO");
}

TEST_F(MenuTest, ClientsLoadsOnlyActiveClientsByName) {
    phone.click("UnimButton1");
    ASSERT_TRUE(module.qryClientes.active());
    std::string previous;
    // Walks every loaded row. previous starts empty, which is never greater than a name, and
    // EXPECT_LE compares std::string byte by byte.
    for (module.qryClientes.first(); !module.qryClientes.eof(); module.qryClientes.next()) {
        EXPECT_EQ(module.qryClientes.fieldByName("STATUS").asString(), "A");
        std::string nome = module.qryClientes.fieldByName("NOME").asString();
        EXPECT_LE(previous, nome);
        previous = nome;
    }
    // Requires more than five rows, so a nearly empty query cannot pass the loop above without
    // checking anything.
    EXPECT_GT(module.qryClientes.recordCount(), 5);
}

TEST_F(MenuTest, TitleAndSalespersonStayForTheWholeSession) {
    EXPECT_EQ(phone.caption("MainmForm"), "SANTA LUZIA ATACAREJO - BARÃO GERALDO");
    EXPECT_EQ(phone.props("MainmForm", "UnimButtonGarcom")["caption"], "Vendedor: ANA PAULA SOUZA");
    EXPECT_FALSE(phone.props("MainmForm", "UnimButtonGarcom").contains("events"));
    EXPECT_FALSE(phone.last()["screens"][0]["closeIcon"]);
}

}  // namespace
