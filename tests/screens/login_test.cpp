/*
 * Drives the login screen through Phone, which types into and clicks named controls of a
 * TUniMainModule session and reads back the messages, focus, screens and last reply. Fixture
 * members are built in declaration order, so the Installation's working folder exists before the
 * module and phone do; SetUp then adds the demo store under identification "DEMO". A failed login
 * leaves one message box while UnimLoginForm1 stays on top. A good login puts MainmForm on top and
 * fills the module's session fields.
 */
#include <gtest/gtest.h>

#include "session/main_module.h"
#include "support/installation.h"
#include "support/phone.h"

namespace {

using testing_support::Installation;
using testing_support::Phone;

struct Login {
    const char* identificacao;
    const char* loja;
    const char* usuario;
    const char* senha;
};

// Fills the four login fields in screen order.
void typeLogin(Phone& phone, const Login& l) {
    phone.type("edtIdentificacao", l.identificacao);
    phone.type("edtLoja", l.loja);
    phone.type("edtUsuario", l.usuario);
    phone.type("edtSenha", l.senha);
}

class LoginTest : public ::testing::Test {
  protected:
    void SetUp() override { inst.addDemoStore("DEMO"); }
    Installation inst;
    TUniMainModule module;
    Phone phone{module};
};

TEST_F(LoginTest, EachFailureSaysWhatIsWrongAndStaysOnTheLogin) {
    struct Case {
        Login login;
        const char* message;
        bool focusIdentificacao;
    };
    // Identification failures (empty, unknown, or climbing out of the folder) give the connection
    // message and focus edtIdentificacao. A wrong password, a password typed in another case and
    // an unknown user all give the same user/password message. An unknown store gives its own
    // message, and no failure except the identification sets focus.
    const Case cases[] = {
        {{"", "001", "002", "carlos"}, "Erro de conexão!  Verifique dados", true},
        {{"NENHUMA", "001", "002", "carlos"}, "Erro de conexão!  Verifique dados", true},
        {{"..\\DEMO", "001", "002", "carlos"}, "Erro de conexão!  Verifique dados", true},
        {{"DEMO", "001", "002", "errada"}, "Usuário/Senha Invalida!", false},
        {{"DEMO", "001", "002", "CARLOS"}, "Usuário/Senha Invalida!", false},
        {{"DEMO", "001", "999", "carlos"}, "Usuário/Senha Invalida!", false},
        {{"DEMO", "009", "002", "carlos"}, "Loja Invalida!", false},
    };
    for (const auto& c : cases) {
        typeLogin(phone, c.login);
        phone.click("UnimButton1");
        EXPECT_EQ(phone.messages(), std::vector<std::string>{c.message}) << c.login.identificacao;
        EXPECT_EQ(phone.focus(), c.focusIdentificacao ? "edtIdentificacao" : "");
        EXPECT_EQ(phone.top(), "UnimLoginForm1");
        // Answers the box left by this failure before the next case types again.
        phone.answerBox("ok");
    }
    // The last attempt found the salesperson before the store failed.
    EXPECT_EQ(module.iNomeVendedor, "CARLOS EDUARDO LIMA");
    // The store code stays empty because the store check failed.
    EXPECT_EQ(module.iCodLoja, "");
}

TEST_F(LoginTest, GoodLoginShowsTheMenuWithStoreAndSalesperson) {
    // Blanks around, lower case where the fields turn it into upper case.
    typeLogin(phone, {"  demo ", " 001  ", " 002", " carlos "});
    phone.click("UnimButton1");
    EXPECT_TRUE(phone.messages().empty());
    EXPECT_EQ(phone.top(), "MainmForm");
    // The stack lists the login under the menu, so the login screen is kept beneath it rather than
    // replaced.
    EXPECT_EQ(phone.last()["stack"], (nlohmann::json{"UnimLoginForm1", "MainmForm"}));
    EXPECT_EQ(phone.caption("MainmForm"), "SANTA LUZIA ATACAREJO - CENTRO");
    EXPECT_EQ(phone.props("MainmForm", "UnimButtonGarcom")["caption"],
              "Vendedor: CARLOS EDUARDO LIMA");
    // The session fields hold the trimmed texts, with the identification upper-cased.
    EXPECT_EQ(module.iIdentificacao, "DEMO");
    EXPECT_EQ(module.iCodLoja, "001");
    EXPECT_EQ(module.iCodVendedor, "002");
    EXPECT_EQ(module.iNomeVendedor, "CARLOS EDUARDO LIMA");
    // The trimmed texts went back into the fields; the password never goes to the browser.
    EXPECT_EQ(phone.props("UnimLoginForm1", "edtLoja")["text"], "001");
    EXPECT_EQ(phone.props("UnimLoginForm1", "edtUsuario")["text"], "002");
    EXPECT_EQ(phone.props("UnimLoginForm1", "edtSenha")["text"], "");
    // Searches the whole last reply for the password text, not only the password field.
    EXPECT_EQ(phone.last().dump().find("carlos"), std::string::npos);
}

// Store 003 is refused first. Typing only edtLoja and clicking again then logs in, because the
// other three fields keep what was typed.
TEST_F(LoginTest, AnySalespersonLogsInAtAnyStoreAndACorrectedStoreNeedsNothingElse) {
    typeLogin(phone, {"DEMO", "003", "003", "Mari@22"});
    phone.click("UnimButton1");
    EXPECT_EQ(phone.messages(), std::vector<std::string>{"Loja Invalida!"});
    phone.answerBox("ok");
    phone.type("edtLoja", "001");  // her own store is 002
    phone.click("UnimButton1");
    EXPECT_EQ(phone.top(), "MainmForm");
    EXPECT_EQ(phone.props("MainmForm", "UnimButtonGarcom")["caption"],
              "Vendedor: MARIANA COSTA RIBEIRO");
}

}  // namespace
