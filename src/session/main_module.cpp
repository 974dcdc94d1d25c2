/*
 * Sets up each session's shared datasets and starts a session on the login screen. The constructor
 * gives every query its SQL and, through declare, its field labels, money display formats and
 * read-only marks. Queries given an update table name the table and key columns used for writes.
 * Nothing is opened here; screens close, re-set and open the queries later, as the login does with
 * qryLogin and qryFilial. onStart closes any connection and shows the login, and AbrePedidos
 * narrows qryMesas to web orders.
 */
#include "session/main_module.h"

#include "screens/login/login_form.h"
#include "screens/menu/main_form.h"

namespace {

// The display pattern given to every money field.
const char* kMoney = ",0.00";
// Used as Field::computed: such fields are marked read-only.
constexpr bool kComputed = true;  // computed or joined: never written back

// How a dataset shows one of its fields.
struct Field {
    std::string name;
    const char* label;
    const char* pattern;
    bool computed;
};

// An empty label or pattern leaves that setting alone, and computed only adds the read-only mark,
// never removes it. Both strings are dereferenced, so they must not be null.
void declare(db::Query& q, std::initializer_list<Field> fields) {
    for (const Field& f : fields) {
        if (*f.label) q.setFieldLabel(f.name, f.label);
        if (*f.pattern) q.setFieldDisplayFormat(f.name, f.pattern);
        if (f.computed) q.setFieldReadOnly(f.name);
    }
}

}  // namespace

TUniMainModule::TUniMainModule() : ui::Session("Brivane Força Vendas") {
    // The login replaces both statements before opening.
    qryLogin.setSql("select cdcom,cdloja,nomecomis from comis");
    qryFilial.setSql("select cdloja,razao,fantasia from loja");

    qryGrupos.setSql(
        "select cdgrupo,descrgrupo\n"
        "from grupo where exibeweb = 1  order by DESCRGRUPO");
    declare(qryGrupos,
            {{"CDGRUPO", "Cód.Grupo", "", false}, {"DESCRGRUPO", "Descrição Grupo", "", false}});

    qrySubGrupo.setSql(
        "select distinct mercad.cdsgrup,descrsgrupo from mercad \n"
        "left join subgrupo on subgrupo.cdsgrupo = mercad.cdsgrup\n"
        "where status = 'A' order by descrsgrupo");
    // DESCRSGRUPO comes from the joined subgroup table.
    declare(qrySubGrupo, {{"DESCRSGRUPO", "", "", kComputed}});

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
    declare(qryProdutos, {{"PRVENDA1", "", kMoney, false},
                          {"SDATEST", "", "", kComputed},
                          {"UNIDADE", "", "", kComputed},
                          {"PRECOVENDA", "", "", kComputed}});
    // Price levels 2 to 4 repeat the same fields with a suffix. level is a std::string so that +
    // joins it to the literal.
    for (std::string level : {"2", "3", "4"})
        declare(qryProdutos,
                {{"PRVENDA" + level, "", kMoney, false}, {"UNIDADE" + level, "", "", kComputed}});

    qryMesas.setSql(
        "select cabpedvendas.*, clientes.nome,  clientes.foneres\n"
        "from cabpedvendas\n"
        "left join clientes on clientes.cdclie = cabpedvendas.cdclie");
    qryPedidos.setSql(
        "select * from cabpedvendas\n"
        "order by npedido desc");
    // Both order-header queries show discount, total and delivery fee as money.
    for (db::Query* q : {&qryMesas, &qryPedidos})
        declare(*q, {{"DESCONTO", "", kMoney, false},
                     {"TOTAL", "", kMoney, false},
                     {"TAXAENTREGA", "", kMoney, false}});
    // NOME and FONERES come from the left join with clients.
    declare(qryMesas, {{"NOME", "", "", kComputed}, {"FONERES", "", "", kComputed}});
    qryPedidos.setUpdateTable("CABPEDVENDAS", {"NPEDIDO"});

    qryItensMesa.setSql("select * from mercpedvendas");
    declare(qryItensMesa, {{"PRUNIT", "", kMoney, false}, {"DESCONTO", "", kMoney, false}});
    qryItensMesa.setUpdateTable("MERCPEDVENDAS", {"NPEDIDO", "CDMRC"});

    // The computed columns are the net unit price and the line total. For example, prunit 10,
    // desconto 1.5 and qtPedida 2 give 8.5 and 17.
    qryItensPedidoTemp.setSql(
        "select MERCPEDVENDASWEBTEMP.* ,\n"
        "(MERCPEDVENDASWEBTEMP.prunit - MERCPEDVENDASWEBTEMP.desconto) as PrUnitComDesconto,\n"
        "((MERCPEDVENDASWEBTEMP.prunit - MERCPEDVENDASWEBTEMP.desconto) * qtPedida) as "
        "PrUnitTotal,\n"
        " mercad.descrmerc as descricao\n"
        "from  MERCPEDVENDASWEBTEMP, mercad\n"
        "where mercad.cdmrc =  MERCPEDVENDASWEBTEMP.cdmrc");
    declare(qryItensPedidoTemp, {{"DESCRICAO", "", "", kComputed},
                                 {"PRUNITCOMDESCONTO", "ComDesconto", kMoney, kComputed},
                                 {"PRUNITTOTAL", "PrUnitTotal", "", kComputed},
                                 {"PRUNIT", "Unit", kMoney, false},
                                 {"DESCONTO", "Descto", kMoney, false}});
    qryItensPedidoTemp.setUpdateTable("MERCPEDVENDASWEBTEMP", {"NPEDIDO", "CDMRC"});

    qryExtrato.setSql(
        "select MERCPEDVENDAS.* , mercad.descrmerc as descricao,\n"
        "((MERCPEDVENDAS.prunit - MERCPEDVENDAS.desconto) * qtpedida) as total,\n"
        " (MERCPEDVENDAS.prunit - MERCPEDVENDAS.desconto) as PrUnitComDesconto ,\n"
        " (MERCPEDVENDAS.prunit ) as PrVenda\n"
        "from  MERCPEDVENDAS, mercad\n"
        "where mercad.cdmrc =  MERCPEDVENDAS.cdmrc");
    declare(qryExtrato, {{"DESCRICAO", "", "", kComputed},
                         {"TOTAL", "Total", kMoney, kComputed},
                         {"PRUNITCOMDESCONTO", "PrUnitDescto", kMoney, kComputed},
                         {"PRVENDA", "PrVenda", kMoney, kComputed},
                         {"PRUNIT", "PrUnit", kMoney, false},
                         {"DESCONTO", "Desconto", kMoney, false},
                         {"NORCAMENTO", "", kMoney, false}});

    qryClientes.setSql("select * from clientes order by nome");
    qryClientes.setUpdateTable("CLIENTES", {"CDCLIE"});
    // New clients take CDCLIE from the GEN_CLIENTE generator.
    qryClientes.setKeyGenerator("CDCLIE", "GEN_CLIENTE");

    QryCidades.setSql("select * from cidade order by cidade");
    QryBairros.setSql("select * from bairro order by bairro");
    QryMeioPagto.setSql(
        " Select cdmpg, descrmeio, (cdmpg || '-' ||descrmeio) as meio  from MEIOPGTO");
    declare(QryMeioPagto, {{"MEIO", "", "", kComputed}});
}

TUniMainModule::~TUniMainModule() = default;

void TUniMainModule::onStart() {
    // The start pause has passed (the server waits it out with a timer).
    Conexao.close();
    UnimLoginForm1().show();
}

void TUniMainModule::AbrePedidos() {
    qryMesas.close();
    // Replaces qryMesas's statement for good, so later opens also show only state W.
    qryMesas.setSql(
        " select cabpedvendas.*, clientes.nome,  clientes.foneres  from cabpedvendas left join "
        "clientes on clientes.cdclie = cabpedvendas.cdclie  where cabpedvendas.situacao = 'W' "
        "order by npedido desc    ");
    qryMesas.open();
}

// Each accessor returns the session's instance of that screen.
TUnimLoginForm1& TUniMainModule::UnimLoginForm1() { return screen<TUnimLoginForm1>(); }
TMainmForm& TUniMainModule::MainmForm() { return screen<TMainmForm>(); }
