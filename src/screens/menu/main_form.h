/*
 * Declares the main menu screen: four action buttons whose handlers the constructor hooks up, a
 * version label, and a bottom button. The login replaces that button's caption with the
 * salesperson's name, and it has no click handler.
 */
#pragma once
// The main menu: clients, orders, statements and the price lookup.

#include "ui/screen.h"
#include "ui/widgets.h"

class TMainmForm : public ui::Screen {
  public:
    explicit TMainmForm(ui::Session& session);

    ui::Button UnimButton1{*this, "UnimButton1", "Clientes", ui::Button::Kind::Action};
    ui::Button UnimButton3{*this, "UnimButton3", "Pedidos", ui::Button::Kind::Action};
    ui::Button UnimButton4{*this, "UnimButton4", "Extratos", ui::Button::Kind::Action};
    ui::Button uBtnConsulta{*this, "uBtnConsulta", "Consulta Preços", ui::Button::Kind::Action};
    ui::Label UnimLabel1{*this, "UnimLabel1", "Selvora Força de Vendas 23.6.7"};
    ui::Button UnimButtonGarcom{*this, "UnimButtonGarcom", "Fechar App"};

    void UnimButton1Click();
    void UnimButton3Click();
    void UnimButton4Click();
    void uBtnConsultaClick();
};
