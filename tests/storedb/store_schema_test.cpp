/*
 * Checks the store database templates through FreshDatabase copies. It tests that each listed
 * table accepts a query naming all its columns, that new order headers, cities and neighbourhoods
 * get keys in steps of one, and that the demo copy holds a minimum number of rows of each kind the
 * screens show. Each test makes its own copy, so inserts in one test never reach another.
 */
#include <gtest/gtest.h>

#include "db/query.h"
#include "support/fresh_db.h"

namespace {

using testing_support::FreshDatabase;

// Every column the system reads or writes, the ones only loaded with a row included.
const std::pair<const char*, const char*> kColumns[] = {
    {"cabpedvendas",
     "NPEDIDO, CDLOJA, DTPEDIDO, NORCAMENTO, DESCONTO, TOTAL, CDCOM, CDCLIE, SITUACAO, OBS, "
     "PRAZO1, PRAZO6, PRAZO2, PRAZO3, PRAZO4, PRAZO5, PRAZO7, PRAZO12, PRAZO8, PRAZO9, PRAZO10, "
     "PRAZO11, FABRICACAO, MONTAPRODUTO, ORDEM, CONTATO, NUMEROSERIE, PEDIDOCLIENTE, CAMPOX, "
     "GRAVADOR, OBSS2, OBSS1, ENTREGA, SAIDA, DATAINST, LOCAL, CONTATOL, HORA, TELEF, CDFRN, "
     "TERMINAL, USUARIOCADI, DATACADI, USUARIOALTI, DATAALTI, BAIXAESTOQUE, CONTAFRETE, "
     "CDMPGPEDIDO, TAXAENTREGA"},
    {"mercpedvendas",
     "NPEDIDO, CDMRC, NORCAMENTO, PRUNIT, DESCONTO, IPI, DTPREVENTR, QTPEDIDA, QTATEND, "
     "DTULTATEND, SITUACAO, DTENTREGA, OC, COMISSAOPRODVENDA, MAQUINA, MIDIA, ACABAMENTO, LARGURA, "
     "ALTURA, CFOP, ICMS, XPED, NITEMPED, TABPRECO, UNIDADE"},
    {"mercpedvendaswebtemp",
     "NPEDIDO, CDMRC, NORCAMENTO, PRUNIT, DESCONTO, IPI, DTPREVENTR, QTPEDIDA, QTATEND, "
     "DTULTATEND, SITUACAO, DTENTREGA, OC, COMISSAOPRODVENDA, MAQUINA, MIDIA, ACABAMENTO, LARGURA, "
     "ALTURA, CFOP, ICMS, XPED, NITEMPED"},
    {"mercad",
     "CDMRC, DESCRMERC, STATUS, CDGRUPO, CDSGRUP, FOTO, CDUND, PRVENDA1, PRECO1TITULO, CDUND2, "
     "CDUND3, CDUND4, PRVENDA2, PRVENDA3, PRVENDA4, QTDUND2, QTDUND3, QTDUND4, PRECO2TITULO, "
     "PRECO3TITULO, PRECO4TITULO, MINIMOUND2, MINIMOUND3, MINIMOUND4, PRVENDAUNID2, PRVENDAUNID3, "
     "PRVENDAUNID4, QTDOBRIGATORIA2, QTDOBRIGATORIA3, QTDOBRIGATORIA4"},
    {"merloj", "CDMRC, LOJA, SDATEST"},
    {"grupo", "CDGRUPO, DESCRGRUPO, EXIBEWEB"},
    {"subgrupo", "CDSGRUPO, DESCRSGRUPO"},
    {"unidade", "CDUND, DESCRUND"},
    {"comis", "CDCOM, CDLOJA, SENHA, NOMECOMIS"},
    {"loja", "CDLOJA, FANTASIA, RAZAO"},
    {"clientes",
     "CDCLIE, NOME, FONERES, FANTASIA, STATUS, TIPO, CPF, CGC, INSCEST, INSCMUN, INDIEDEST, "
     "CONSUMIDOR, CIFFOB, CELRES, LOGRADOURO, ENDRES, NUMERO, COMPLEMENTO, BAIRES, CIDRES, CEPRES, "
     "ESTRES, CONTRES, CONTATO1, EMAIL, OBS, FAXRES, IDENTIDADE, ENDCOB, BAICOB, CIDCOB, ESTCOB, "
     "CEPCOB, FONECOB, CONTCOB, FAXCOB, CELCOB, ENDENTR, BAIENTR, CIDENTR, ESTENTR, CEPENTR, "
     "FONEENTR, FAXENTR, CELENTR, CONTENTR, NASCIMENTO, CADASTRO, ULTCMP, LIMCRED, CDRAT, "
     "ULTATUAL, CDCOM, CDMPG, HTTP, CDLOJA, DTEMIS, CONTATO2, CONTATO3, CONTATO4, TELEF1, TELEF4, "
     "REF1, REF2, CDPRECO, DESCONTO, CDAREA, CDCLIE2, SUFRAMA, LOGRADOUROENTR, NUMEROENTR, "
     "COMPLEMENTOENTR, LOGRADOUROCOB, NUMEROCOB, COMPLEMENTOCOB, OBSCLI, CLASCLI, ICMS, "
     "CAMINHOFOTO, FONE3, CODSUFRAMA, PROPRIET1, PROPRIET3, ANIVER1, ANIVER3, FONE1, FONE2, "
     "VEICULO, PLACA, RADIO, RADIO1, RADIO3, REFLOCAL1, REFLOCAL2, SEXO, IEST, CDCOM1, CDCOM2, "
     "USUARIOCAD, USUARIOALT, EMAIL4, EMAIL6, REDESPACHO, CDFRN, CDFPG, FRETER, FRETEP, DESCDADO, "
     "DESCDADOEM, CLIENTEFIDELIDADE, OFFLINEENVIADO, CDLOJACADASTRO, PRAZO1, PRAZO12, TELEF2, "
     "TELEF3, PROPRIET2, ANIVER2, RADIO2, EMAIL5, PRAZO2, PRAZO3, PRAZO4, PRAZO5, PRAZO6, PRAZO7, "
     "PRAZO8, PRAZO9, PRAZO10, PRAZO11"},
    {"cidade", "CODCID, CIDADE, ESTADO, CODNFE"},
    {"bairro", "CODBAI, BAIRRO"},
    {"meiopgto", "CDMPG, DESCRMEIO"},
};

// The argument goes straight after "from", so callers pass a table with an optional alias and
// where clause. The count is read from the column COUNT.
std::int64_t count(db::Connection& conn, const std::string& sql) {
    db::Query q(conn, "select count(*) from " + sql);
    q.open();
    return q.fieldByName("COUNT").asInteger();
}

TEST(StoreDatabase, HasEveryTableAndColumnTheSystemUses) {
    FreshDatabase store;
    db::Connection conn;
    conn.open(store.params());
    for (const auto& [table, columns] : kColumns) {
        // "first 0" returns no rows, so opening only checks that the table and every named column
        // exist. A missing one throws, which fails that table without stopping the loop.
        db::Query q(conn, std::string("select first 0 ") + columns + " from " + table);
        EXPECT_NO_THROW(q.open()) << table;
    }
}

TEST(StoreDatabase, NumbersNewOrdersCitiesAndNeighbourhoods) {
    FreshDatabase store;
    db::Connection conn;
    conn.open(store.params());
    struct Case {
        const char* insert;
        const char* key;
    };
    // Each insert leaves the key column out, so the database must fill it, and "returning" names
    // the key read back below.
    const Case cases[] = {
        {"insert into cabpedvendas (cdloja, situacao) values ('001', 'W') returning npedido",
         "NPEDIDO"},
        {"insert into cidade (cidade) values ('CAMPINAS') returning codcid", "CODCID"},
        {"insert into bairro (bairro) values ('CAMBUÍ') returning codbai", "CODBAI"},
    };
    for (const auto& c : cases) {
        // Two queries run the same insert on one connection, and the key each returns is read
        // after execSql.
        db::Query first(conn, c.insert), second(conn, c.insert);
        first.execSql();
        second.execSql();
        EXPECT_GT(first.fieldByName(c.key).asInteger(), 0) << c.insert;
        // A step of exactly one between the two inserts shows that each insert draws the next key
        // from a counter.
        EXPECT_EQ(second.fieldByName(c.key).asInteger(), first.fieldByName(c.key).asInteger() + 1);
    }
    // gen_id with 1 advances GEN_CLIENTE and returns its new value; with 0 it reads GEN_PEDVENDAS
    // without changing it. Either way, the query fails to open if that generator is missing.
    db::Query gen(conn,
                  "select gen_id(GEN_CLIENTE, 1) as c, gen_id(GEN_PEDVENDAS, 0) as p "
                  "from rdb$database");
    gen.open();
    EXPECT_GT(gen.fieldByName("C").asInteger(), 0);
}

TEST(StoreDatabase, DemoHasEveryKindOfRowTheScreensShow) {
    FreshDatabase demo(FreshDatabase::Content::Demo);
    db::Connection conn;
    conn.open(demo.params());
    struct Case {
        const char* what;
        const char* from;
        std::int64_t atLeast;
    };
    // These are lower bounds only, so extra demo rows do not break the test. Each from text names
    // a table and condition that count splices after "from".
    const Case cases[] = {
        {"two stores", "loja", 2},
        {"salespeople with passwords", "comis where senha <> ''", 3},
        {"groups shown on the web", "grupo where exibeweb = 1", 2},
        {"groups not shown", "grupo where exibeweb <> 1", 1},
        {"subgroups", "subgrupo", 3},
        {"units", "unidade", 3},
        {"products with one price level", "mercad where coalesce(prvenda2, 0) = 0", 1},
        {"products with four price levels", "mercad where prvenda4 > 0", 1},
        {"products with pictures", "mercad where foto is not null", 10},
        {"products without group", "mercad where cdgrupo = '' and status = 'A'", 1},
        {"inactive products", "mercad where status <> 'A'", 1},
        {"products sold in one store only",
         "mercad m where (select count(*) from merloj j where j.cdmrc = m.cdmrc) = 1", 1},
        {"stock", "merloj where sdatest > 0", 5},
        {"active clients", "clientes where status = 'A'", 5},
        {"inactive clients", "clientes where status <> 'A'", 1},
        {"cities with states", "cidade where estado <> ''", 3},
        {"neighbourhoods", "bairro", 3},
        {"payment means", "meiopgto", 2},
        {"web orders", "cabpedvendas where situacao = 'W'", 2},
        {"orders in other states", "cabpedvendas where situacao <> 'W'", 1},
        {"items of web orders", "mercpedvendas", 2},
        {"items to confirm", "mercpedvendaswebtemp", 1},
    };
    for (const auto& c : cases) EXPECT_GE(count(conn, c.from), c.atLeast) << c.what;
}

}  // namespace
