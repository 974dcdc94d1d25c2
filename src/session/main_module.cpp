#include "session/main_module.h"

#include "screens/login/login_form.h"
#include "screens/menu/main_form.h"

namespace {

const char* kMoney = ",0.00";

// A field of each price level of a product: money with its pattern, the rest as they are.
void declarePriceLevel(db::Query& q, int level) {
    std::string n = std::to_string(level);
    q.setFieldDisplayFormat("PRVENDA" + n, kMoney);
    q.setFieldReadOnly("UNIDADE" + n);
}

}  // namespace

TUniMainModule::TUniMainModule() : ui::Session("Brivane Força Vendas") {
    qryLogin.setSql("select cdcom,cdloja,nomecomis from comis");
    qryFilial.setSql("select cdloja,razao,fantasia from loja");

    qryGrupos.setSql(
        "select cdgrupo,descrgrupo\n"
        "from grupo where exibeweb = 1  order by DESCRGRUPO");
    qryGrupos.setFieldLabel("CDGRUPO", "Cód.Grupo");
    qryGrupos.setFieldLabel("DESCRGRUPO", "Descrição Grupo");

    qrySubGrupo.setSql(
        "select distinct mercad.cdsgrup,descrsgrupo from mercad \n"
        "left join subgrupo on subgrupo.cdsgrupo = mercad.cdsgrup\n"
        "where status = 'A' order by descrsgrupo");
    qrySubGrupo.setFieldReadOnly("DESCRSGRUPO");

    qryProdutos.setSql(
        "select mercad.cdmrc,descrmerc,prvenda1,foto,sdatest,cdund,preco1titulo,\n"
        " (select descrund from unidade where unidade.cdund = mercad.cdund) as unidade,\n"
        "cdund2,cdund3,cdund4,\n"
        " prvenda2,qtdund2,preco2titulo,minimound2,prvendaunid2,qtdobrigatoria2,  (select "
        "descrund from unidade where unidade.cdund = mercad.cdund2) as unidade2 ,\n"
        " prvenda3,qtdund3,preco3titulo,minimound3,prvendaunid3,qtdobrigatoria3,(select descrund "
        "from unidade where unidade.cdund = mercad.cdund3) as unidade3 ,\n"
        " prvenda4,qtdund4,preco4titulo,minimound4,prvendaunid4,qtdobrigatoria4,(select descrund "
        "from unidade where unidade.cdund = mercad.cdund4) as unidade4,\n"
        " replace( cast( cast(prvenda1 as numeric(10,2)) as char(12)), '.',',')   as precovenda  "
        "from mercad,merloj\n"
        " where merloj.cdmrc = mercad.cdmrc and mercad.status = 'A'");
    qryProdutos.setFieldDisplayFormat("PRVENDA1", kMoney);
    qryProdutos.setFieldReadOnly("SDATEST");
    qryProdutos.setFieldReadOnly("UNIDADE");
    for (int level = 2; level <= 4; ++level) declarePriceLevel(qryProdutos, level);
    qryProdutos.setFieldReadOnly("PRECOVENDA");

    qryMesas.setSql(
        "select cabpedvendas.*, clientes.nome,  clientes.foneres\n"
        "from cabpedvendas\n"
        "left join clientes on clientes.cdclie = cabpedvendas.cdclie");
    qryPedidos.setSql(
        "select * from cabpedvendas\n"
        "order by npedido desc");
    for (db::Query* q : {&qryMesas, &qryPedidos})
        for (const char* f : {"DESCONTO", "TOTAL", "TAXAENTREGA"})
            q->setFieldDisplayFormat(f, kMoney);
    qryMesas.setFieldReadOnly("NOME");
    qryMesas.setFieldReadOnly("FONERES");
    qryPedidos.setUpdateTable("CABPEDVENDAS", {"NPEDIDO"});

    qryItensMesa.setSql("select * from mercpedvendas");
    qryItensMesa.setFieldDisplayFormat("PRUNIT", kMoney);
    qryItensMesa.setFieldDisplayFormat("DESCONTO", kMoney);
    qryItensMesa.setUpdateTable("MERCPEDVENDAS", {"NPEDIDO", "CDMRC"});

    qryItensPedidoTemp.setSql(
        "select MERCPEDVENDASWEBTEMP.* ,\n"
        "(MERCPEDVENDASWEBTEMP.prunit - MERCPEDVENDASWEBTEMP.desconto) as PrUnitComDesconto,\n"
        "((MERCPEDVENDASWEBTEMP.prunit - MERCPEDVENDASWEBTEMP.desconto) * qtPedida) as "
        "PrUnitTotal,\n"
        " mercad.descrmerc as descricao\n"
        "from  MERCPEDVENDASWEBTEMP, mercad\n"
        "where mercad.cdmrc =  MERCPEDVENDASWEBTEMP.cdmrc");
    qryItensPedidoTemp.setFieldReadOnly("DESCRICAO");
    qryItensPedidoTemp.setFieldReadOnly("PRUNITCOMDESCONTO");
    qryItensPedidoTemp.setFieldLabel("PRUNITCOMDESCONTO", "ComDesconto");
    qryItensPedidoTemp.setFieldDisplayFormat("PRUNITCOMDESCONTO", kMoney);
    qryItensPedidoTemp.setFieldReadOnly("PRUNITTOTAL");
    qryItensPedidoTemp.setFieldLabel("PRUNITTOTAL", "PrUnitTotal");
    qryItensPedidoTemp.setFieldLabel("PRUNIT", "Unit");
    qryItensPedidoTemp.setFieldDisplayFormat("PRUNIT", kMoney);
    qryItensPedidoTemp.setFieldLabel("DESCONTO", "Descto");
    qryItensPedidoTemp.setFieldDisplayFormat("DESCONTO", kMoney);
    qryItensPedidoTemp.setUpdateTable("MERCPEDVENDASWEBTEMP", {"NPEDIDO", "CDMRC"});

    qryExtrato.setSql(
        "select MERCPEDVENDAS.* , mercad.descrmerc as descricao,\n"
        "((MERCPEDVENDAS.prunit - MERCPEDVENDAS.desconto) * qtpedida) as total,\n"
        " (MERCPEDVENDAS.prunit - MERCPEDVENDAS.desconto) as PrUnitComDesconto ,\n"
        " (MERCPEDVENDAS.prunit ) as PrVenda\n"
        "from  MERCPEDVENDAS, mercad\n"
        "where mercad.cdmrc =  MERCPEDVENDAS.cdmrc");
    qryExtrato.setFieldReadOnly("DESCRICAO");
    qryExtrato.setFieldReadOnly("TOTAL");
    qryExtrato.setFieldLabel("TOTAL", "Total");
    qryExtrato.setFieldDisplayFormat("TOTAL", kMoney);
    qryExtrato.setFieldReadOnly("PRUNITCOMDESCONTO");
    qryExtrato.setFieldLabel("PRUNITCOMDESCONTO", "PrUnitDescto");
    qryExtrato.setFieldDisplayFormat("PRUNITCOMDESCONTO", kMoney);
    qryExtrato.setFieldReadOnly("PRVENDA");
    qryExtrato.setFieldLabel("PRVENDA", "PrVenda");
    qryExtrato.setFieldDisplayFormat("PRVENDA", kMoney);
    qryExtrato.setFieldLabel("PRUNIT", "PrUnit");
    qryExtrato.setFieldDisplayFormat("PRUNIT", kMoney);
    qryExtrato.setFieldLabel("DESCONTO", "Desconto");
    qryExtrato.setFieldDisplayFormat("DESCONTO", kMoney);
    qryExtrato.setFieldDisplayFormat("NORCAMENTO", kMoney);

    qryClientes.setSql("select * from clientes order by nome");
    qryClientes.setUpdateTable("CLIENTES", {"CDCLIE"});
    qryClientes.setKeyGenerator("CDCLIE", "GEN_CLIENTE");

    QryCidades.setSql("select * from cidade order by cidade");
    QryBairros.setSql("select * from bairro order by bairro");
    QryMeioPagto.setSql(
        " Select cdmpg, descrmeio, (cdmpg || '-' ||descrmeio) as meio  from MEIOPGTO");
    QryMeioPagto.setFieldReadOnly("MEIO");
}

TUniMainModule::~TUniMainModule() = default;

void TUniMainModule::onStart() {
    // The start pause has passed (the server waits it out with a timer).
    Conexao.close();
    UnimLoginForm1().show();
}

void TUniMainModule::AbrePedidos() {
    qryMesas.close();
    qryMesas.setSql(
        " select cabpedvendas.*, clientes.nome,  clientes.foneres  from cabpedvendas left join "
        "clientes on clientes.cdclie = cabpedvendas.cdclie  where cabpedvendas.situacao = 'W' "
        "order by npedido desc    ");
    qryMesas.open();
}

TUnimLoginForm1& TUniMainModule::UnimLoginForm1() { return screen<TUnimLoginForm1>(); }
TMainmForm& TUniMainModule::MainmForm() { return screen<TMainmForm>(); }
