#pragma once
// The login: installation, store, salesperson and password; opens the store database of
// that installation and shows the main menu.

#include "ui/screen.h"
#include "ui/widgets.h"

class TUnimLoginForm1 : public ui::Screen {
  public:
    explicit TUnimLoginForm1(ui::Session& session);

    ui::Picture UnimImage1{*this, "UnimImage1", "images/logo.svg"};
    ui::Edit edtIdentificacao{*this, "edtIdentificacao"};
    ui::Edit edtLoja{*this, "edtLoja"};
    ui::Edit edtUsuario{*this, "edtUsuario"};
    ui::Edit edtSenha{*this, "edtSenha"};
    ui::Button UnimButton1{*this, "UnimButton1", "Entrar", ui::Button::Kind::Action};
    ui::Picture UnimImage2{*this, "UnimImage2", "images/logo-footer.svg"};
    ui::Label UnimLabel1{*this, "UnimLabel1", "Ostrel System"};

    void UnimButton1Click();
};
