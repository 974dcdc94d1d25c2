#pragma once
// The session module: one per browser session. It owns the session's connection to the
// store database, the datasets the screens share, and the session variables that carry
// the work from screen to screen.

#include <chrono>
#include <string>

#include "db/connection.h"
#include "db/query.h"
#include "ui/session.h"

class TUnimLoginForm1;
class TMainmForm;

class TUniMainModule : public ui::Session {
  public:
    TUniMainModule();
    ~TUniMainModule() override;

    db::Connection Conexao;

    // Shared datasets.
    db::Query qryLogin{Conexao};
    db::Query qryFilial{Conexao};
    db::Query qryGrupos{Conexao};
    db::Query qrySubGrupo{Conexao};
    db::Query qryProdutos{Conexao};
    db::Query qryMesas{Conexao};
    db::Query qryPedidos{Conexao};
    db::Query qryItensMesa{Conexao};
    db::Query qryItensPedidoTemp{Conexao};
    db::Query qryExtrato{Conexao};
    db::Query qryClientes{Conexao};
    db::Query QryCidades{Conexao};
    db::Query QryBairros{Conexao};
    db::Query QryMeioPagto{Conexao};
    db::Query Query{Conexao};
    db::Query qry{Conexao};

    // Session variables.
    std::string iIdentificacao;
    std::string iCodLoja;
    std::string iCodVendedor;
    std::string iNomeVendedor;
    int iCodMesa = 0;
    int iNumeroMesa = 0;
    int iCodCliente = 0;
    std::string iNomeCliente;
    std::string iOrigem;
    std::string iCod_Produto;
    double iQuantidade = 0;
    double iUnitario = 0;
    double iDesconto = 0;

    // Opens Conexao on the store database of iIdentificacao with freshly read settings;
    // false on any failure, and then the connection is closed.
    bool AbreConexao();
    // Every web order (state W) with its client's name and telephone, newest first.
    void AbrePedidos();

    // Screens.
    TUnimLoginForm1& UnimLoginForm1();
    TMainmForm& MainmForm();

    // An abandoned phone keeps its session: three more minutes at every time-out.
    std::chrono::milliseconds onIdleTimeout() override { return std::chrono::milliseconds(180000); }

  protected:
    void onStart() override;
};

// The session module of the session a screen belongs to.
inline TUniMainModule& UniMainModule(ui::Session& session) {
    return static_cast<TUniMainModule&>(session);
}
