/*
 * Builds the login screen's look and runs its sign-in. The constructor stacks the fields top to
 * bottom, sets their placeholders and hooks the button. The click handler stores the
 * identification, opens the connection for it, then checks salesperson and password against comis
 * and the store against loja. Only when all of these pass does it fill the session variables and
 * show the main menu. Each failure shows a message and returns with the login still showing.
 */
#include "screens/login/login_form.h"

#include "screens/menu/main_form.h"
#include "screens/text.h"
#include "session/main_module.h"

TUnimLoginForm1::TUnimLoginForm1(ui::Session& session)
    : ui::Screen(session, "UnimLoginForm1", "Força de Vendas") {
    // The six controls get the same top alignment and margin, so they stack in this list's order.
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &UnimImage1, &edtIdentificacao, &edtLoja, &edtUsuario, &edtSenha, &UnimButton1}) {
        c->setStyle("align", "top");
        c->setStyle("margin", {5, 5, 0, 5});
    }
    UnimImage1.setCenter(true);
    edtIdentificacao.setEmptyText("IDENTIFICAÇÃO");
    edtIdentificacao.setUpperCase(true);
    edtLoja.setEmptyText("LOJA");
    edtLoja.setUpperCase(true);
    edtUsuario.setEmptyText("CÓDIGO VENDEDOR");
    edtUsuario.setUpperCase(true);
    edtSenha.setEmptyText("SENHA");
    edtSenha.setPasswordChar(true);
    UnimButton1.setStyle("margin", {15, 5, 0, 5});
    // The handler captures this; it lives in a control that the screen itself owns.
    UnimButton1.onClick([this] { UnimButton1Click(); });
    UnimImage2.setStretch(true);
    UnimImage2.setCenter(true);
    UnimImage2.setStyle("align", "bottom");
    UnimImage2.setStyle("textAlign", "left");
    UnimLabel1.setStyle("align", "bottom");
    UnimLabel1.setStyle("textAlign", "center");
    UnimLabel1.setStyle("fontSize", 29);
}

// "Entrar": connection, then salesperson and password, then store, in this order.
void TUnimLoginForm1::UnimButton1Click() {
    TUniMainModule& m = UniMainModule(session());
    // Set before AbreConexao, which reads it to choose the database.
    m.iIdentificacao = screens::trim(edtIdentificacao.text());
    if (!m.AbreConexao()) {
        session().showMessage("Erro de conexão!  Verifique dados");
        session().setFocus(edtIdentificacao);
        return;
    }
    // Checked separately from AbreConexao's result, with its own message.
    if (!m.Conexao.connected()) {
        session().showMessage("Erro de conexão!");
        session().setFocus(edtIdentificacao);
        return;
    }
    // The trimmed text is written back, so the query parameters and the later session variables
    // see the same values.
    edtLoja.setText(screens::trim(edtLoja.text()));
    edtUsuario.setText(screens::trim(edtUsuario.text()));
    edtSenha.setText(screens::trim(edtSenha.text()));

    m.qryLogin.close();
    // The user input is bound as parameters, not spliced into the SQL.
    m.qryLogin.setSql("select * from comis where cdcom = :cdcom and senha = :senha");
    m.qryLogin.setParam("cdcom", edtUsuario.text());
    m.qryLogin.setParam("senha", edtSenha.text());
    m.qryLogin.open();
    if (m.qryLogin.isEmpty()) {
        session().showMessage("Usuário/Senha Invalida!");
        return;
    }
    // Set here even though the store check can still fail; it is set again below.
    m.iNomeVendedor = m.qryLogin.fieldByName("NOMECOMIS").asString();

    m.qryFilial.close();
    m.qryFilial.setSql("select * from loja where cdloja = :cdloja");
    m.qryFilial.setParam("cdloja", edtLoja.text());
    m.qryFilial.open();
    if (m.qryFilial.isEmpty()) {
        session().showMessage("Loja Invalida!");
        return;
    }

    TMainmForm& menu = m.MainmForm();
    menu.setCaption(m.qryFilial.fieldByName("FANTASIA").asString());
    menu.UnimButtonGarcom.setCaption("Vendedor: " + m.qryLogin.fieldByName("NOMECOMIS").asString());
    // Store and salesperson codes are stored only after both lookups found a row.
    m.iCodLoja = edtLoja.text();
    m.iCodVendedor = edtUsuario.text();
    m.iNomeVendedor = m.qryLogin.fieldByName("NOMECOMIS").asString();
    // The login stays open beneath the menu for the rest of the session.
    menu.show();
}
