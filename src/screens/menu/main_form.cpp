#include "screens/menu/main_form.h"

#include "session/main_module.h"

TMainmForm::TMainmForm(ui::Session& session) : ui::Screen(session, "MainmForm", "Menu de Opções") {
    setCloseIcon(false);
    struct Entry {
        ui::Button& button;
        const char* icon;
    };
    for (Entry e : {Entry{UnimButton1, "user"}, Entry{UnimButton3, "compose"},
                    Entry{UnimButton4, "info"}, Entry{uBtnConsulta, "maps"}}) {
        e.button.setIcon(e.icon);
        e.button.setStyle("align", "top");
        e.button.setStyle("height", 54);
        e.button.setStyle("margin", {5, 5, 0, 5});
        e.button.setStyle("color", "aqua");
        e.button.setStyle("fontSize", 24);
        e.button.setStyle("bold", true);
    }
    UnimButton1.onClick([this] { UnimButton1Click(); });
    UnimButton3.onClick([this] { UnimButton3Click(); });
    UnimButton4.onClick([this] { UnimButton4Click(); });
    uBtnConsulta.onClick([this] { uBtnConsultaClick(); });

    UnimLabel1.setStyle("align", "bottom");
    UnimLabel1.setStyle("textAlign", "center");
    UnimLabel1.setStyle("color", "black");
    UnimLabel1.setStyle("fontSize", 15);
    UnimLabel1.setStyle("bold", true);
    UnimLabel1.setStyle("margin", {40, 0, 0, 0});

    // Shows who is logged in; touching it does nothing.
    UnimButtonGarcom.setStyle("align", "bottom");
    UnimButtonGarcom.setStyle("height", 47);
    UnimButtonGarcom.setStyle("margin", {5, 5, 0, 5});
    UnimButtonGarcom.setStyle("color", "red");
    UnimButtonGarcom.setStyle("fontSize", 19);
    UnimButtonGarcom.setStyle("bold", true);
}

// "Clientes": every active client, by name, for the client search.
void TMainmForm::UnimButton1Click() {
    TUniMainModule& m = UniMainModule(session());
    m.qryClientes.close();
    m.qryClientes.setSql("select * from clientes where status = 'A' order by nome");
    m.qryClientes.open();
}

// "Pedidos": the order list as the hub for taking orders.
void TMainmForm::UnimButton3Click() { UniMainModule(session()).iOrigem = "PEDIDOS"; }

// "Extratos": the order list picks an order whose statement is shown.
void TMainmForm::UnimButton4Click() { UniMainModule(session()).iOrigem = "EXTRATO"; }

// "Consulta Preços": the product menu with no order open.
void TMainmForm::uBtnConsultaClick() {
    TUniMainModule& m = UniMainModule(session());
    m.iCodMesa = 0;
    m.iNumeroMesa = 0;
    m.iCodCliente = 0;
    m.iNomeCliente = "Consulta Preços";
}
