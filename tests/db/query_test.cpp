/*
 * Tests db::Query against a fresh database per test: the fixture creates the database and opens
 * one connection, and exec runs a statement whose result is not needed. The cases cover exact
 * round trips of each value kind and writing rows back through setUpdateTable with edit, append
 * and post. They also cover returning clauses, key generators, error texts, transaction scopes,
 * navigation and legacy-charset text.
 */
#include "db/query.h"

#include <gtest/gtest.h>

#include "db/error.h"
#include "support/fresh_db.h"

namespace {

using db::Decimal;
using db::Query;
using db::Value;
using testing_support::FreshDatabase;

class QueryTest : public ::testing::Test {
  protected:
    void SetUp() override { conn.open(store.params()); }

    // Each exec builds and drops its own Query on the shared connection.
    void exec(const std::string& sql) {
        Query q(conn, sql);
        q.execSql();
    }

    FreshDatabase store;
    db::Connection conn;
};

TEST_F(QueryTest, DecimalsFloatsTextsAndBlobsComeBackExactly) {
    std::string picture;
    // i * 7 % 256 cycles through all 256 byte values, so every byte must survive the round trip.
    for (int i = 0; i < 200000; ++i) picture += static_cast<char>(i * 7 % 256);  // several segments
    Query ins(conn,
              "insert into mercad (cdmrc, descrmerc, status, prvenda1, foto) "
              "values (:cdmrc, :descr, 'A', :preco, :foto)");
    ins.setParam("cdmrc", "P1");
    ins.setParam("descr", "Açúcar cristal 1kg");
    // A Decimal is digits and scale: {1005, 3} is 1.005, which must read back unchanged.
    ins.setParam("preco", Decimal{1005, 3});
    ins.setParam("foto", db::Bytes{picture});
    ins.execSql();
    EXPECT_EQ(ins.rowsAffected(), 1u);

    Query q(conn, "select * from mercad where cdmrc = :c");
    q.setParam("c", "P1");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("PRVENDA1").asDecimal(), (Decimal{1005, 3}));
    EXPECT_EQ(q.fieldByName("descrmerc").asString(), "Açúcar cristal 1kg");
    EXPECT_EQ(q.fieldByName("FOTO").bytes(), picture);
    EXPECT_EQ(q.fieldDef("PRVENDA1").scale, 3);
    EXPECT_EQ(q.fieldDef("DESCRMERC").size, 60);
    EXPECT_EQ(q.fieldDef("FOTO").kind, db::Kind::Bytes);
    // A column left out of the insert reads as null.
    EXPECT_TRUE(q.fieldByName("PRVENDA2").isNull());

    // The largest amount an 18-digit column holds, a float, a text blob and a date.
    exec(
        "insert into cabpedvendas (npedido, desconto, obss2, dtpedido) values (1, "
        "9999999999999999.99, null, '2026-02-28')");
    Query h(conn, "select * from cabpedvendas");
    // Names the table and key columns that edit and post use to write the current row back.
    h.setUpdateTable("cabpedvendas", {"npedido"});
    h.open();
    h.edit();
    std::string remark = "Entregar após as 14h — portão azul";
    h.setField("OBSS2", remark);
    h.post();
    Query again(conn, "select desconto, obss2, dtpedido from cabpedvendas");
    again.open();
    // 9999999999999999.99 comes back as the 18 digits 999999999999999999 with scale 2.
    EXPECT_EQ(again.fieldByName("DESCONTO").asDecimal(), (Decimal{999999999999999999, 2}));
    EXPECT_EQ(again.fieldByName("OBSS2").asString(), remark);
    EXPECT_EQ(again.fieldByName("DTPEDIDO").asDate(), (db::Date{2026, 2, 28}));

    Query item(conn,
               "insert into mercpedvendaswebtemp (npedido, cdmrc, ipi, qtpedida) "
               "values (1, 'P1', :ipi, :q) returning ipi, qtpedida");
    item.setParam("ipi", 0.1 + 0.2);
    item.setParam("q", 2.5);
    item.execSql();
    EXPECT_EQ(item.fieldByName("IPI").asFloat(), 0.1 + 0.2);
    // 2.5 comes back as {2500000, 6} because the column keeps six decimals, while IPI returns the
    // double 0.1 + 0.2 bit for bit.
    EXPECT_EQ(item.fieldByName("QTPEDIDA").asDecimal(), (Decimal{2500000, 6}));
}

TEST_F(QueryTest, PostWritesOnlyTheAssignedColumns) {
    exec("insert into cabpedvendas (npedido, obs, total, desconto) values (7, 'antes', 10, 0)");
    Query pedidos(conn,
                  "select cabpedvendas.*, clientes.nome from cabpedvendas "
                  "left join clientes on clientes.cdclie = cabpedvendas.cdclie");
    pedidos.setUpdateTable("CABPEDVENDAS", {"NPEDIDO"});
    pedidos.open();

    // Someone else changes the remark after our rows were read.
    db::Connection other;
    other.open(store.params());
    // Changes OBS through a second connection after pedidos has read its rows.
    Query(other, "update cabpedvendas set obs = 'depois' where npedido = 7").execSql();

    pedidos.edit();
    pedidos.setField("DESCONTO", Decimal{250, 2});
    pedidos.setField("NOME", "joined column, never written");
    // Only DESCONTO was assigned, so post leaves OBS at the other connection's value and never
    // writes NOME, which belongs to the joined table.
    pedidos.post();
    EXPECT_EQ(pedidos.fieldByName("DESCONTO").asDecimal(), (Decimal{250, 2}));

    Query check(conn, "select obs, total, desconto from cabpedvendas where npedido = 7");
    check.open();
    EXPECT_EQ(check.fieldByName("OBS").asString(), "depois");
    // TOTAL 10 reads back as {1000, 2}, i.e. 10.00 at scale 2.
    EXPECT_EQ(check.fieldByName("TOTAL").asDecimal(), (Decimal{1000, 2}));
    EXPECT_EQ(check.fieldByName("DESCONTO").asDecimal(), (Decimal{250, 2}));

    // An appended header without a number is numbered by the database; the rest stays unset.
    pedidos.append();
    pedidos.setField("CDLOJA", "001");
    // Posts a row with only CDLOJA assigned; NPEDIDO is filled by the database.
    pedidos.post();
    Query fresh(conn, "select npedido, cdloja, total, obs from cabpedvendas where npedido <> 7");
    fresh.open();
    ASSERT_EQ(fresh.recordCount(), 1);
    EXPECT_GT(fresh.fieldByName("NPEDIDO").asInteger(), 0);
    EXPECT_EQ(fresh.fieldByName("CDLOJA").asString(), "001");
    EXPECT_TRUE(fresh.fieldByName("TOTAL").isNull());
    EXPECT_TRUE(fresh.fieldByName("OBS").isNull());
}

TEST_F(QueryTest, EditOfARowRemovedMeanwhileFailsInsteadOfLosingTheChange) {
    exec("insert into cabpedvendas (npedido) values (3)");
    Query pedidos(conn, "select * from cabpedvendas");
    pedidos.setUpdateTable("cabpedvendas", {"npedido"});
    pedidos.open();
    exec("delete from cabpedvendas where npedido = 3");
    pedidos.edit();
    pedidos.setField("TOTAL", Decimal{500, 2});
    // The keyed update finds no row for npedido 3, and post throws rather than reporting success.
    EXPECT_THROW(pedidos.post(), db::Error);
}

TEST_F(QueryTest, UpdateOrInsertReturnsTheNumberOfTheNewOrder) {
    Query header(conn,
                 "update or insert into cabpedvendas (npedido, cdloja, cdcom, situacao) "
                 "values (:npedido, '001', '01', 'W') matching (npedido) returning npedido");
    header.execSql();  // no number: a new order
    std::int64_t first = header.fieldByName("NPEDIDO").asInteger();
    // Closed before executing again; the second run numbers the next order, first + 1.
    header.close();
    header.execSql();
    std::int64_t second = header.fieldByName("NPEDIDO").asInteger();
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);

    header.close();
    header.setParam("npedido", first);  // an existing number: the same order is updated
    header.execSql();
    EXPECT_EQ(header.fieldByName("NPEDIDO").asInteger(), first);
    Query count(conn, "select count(*) from cabpedvendas");
    count.open();
    // Two inserts and one update leave two rows.
    EXPECT_EQ(count.fieldByName("COUNT").asInteger(), 2);
}

TEST_F(QueryTest, GeneratorFillsTheKeyWhenARowIsStarted) {
    Query clientes(conn, "select * from clientes order by nome");
    clientes.setUpdateTable("CLIENTES", {"CDCLIE"});
    // append takes the next GEN_CLIENTE value into CDCLIE at once, before any other field is set.
    clientes.setKeyGenerator("CDCLIE", "GEN_CLIENTE");
    clientes.open();
    clientes.append();
    std::int64_t code = clientes.fieldByName("CDCLIE").asInteger();
    EXPECT_GT(code, 0);
    clientes.setField("NOME", "MARIA DAS DORES");
    clientes.post();
    clientes.append();
    EXPECT_EQ(clientes.fieldByName("CDCLIE").asInteger(), code + 1);
    // cancel drops the second appended row, so only the first one is written.
    clientes.cancel();

    Query check(conn, "select nome from clientes where cdclie = :c");
    check.setParam("c", code);
    check.open();
    EXPECT_EQ(check.fieldByName("NOME").asString(), "MARIA DAS DORES");
}

TEST_F(QueryTest, DatabaseErrorsReachTheCallerWithFirebirdsText) {
    struct Case {
        const char* sql;
        const char* expected;
    };
    exec("insert into mercpedvendaswebtemp (npedido, cdmrc) values (1, 'X')");
    // Each case fails for a different reason: the first repeats the row exec just inserted, and
    // the third expects the message to name NOME.
    const Case cases[] = {
        {"insert into mercpedvendaswebtemp (npedido, cdmrc) values (1, 'X')",
         "violation of PRIMARY or UNIQUE KEY constraint"},
        {"select naoexiste from clientes", "Column unknown"},
        {"insert into clientes (cdclie) values (1)", "NOME"},
        {"insert into loja (cdloja) values ('TOO LONG')", "string right truncation"},
    };
    for (const auto& c : cases) {
        try {
            exec(c.sql);
            ADD_FAILURE() << "no error for " << c.sql;
        } catch (const db::Error& e) {
            // Only a fragment is matched, so the full message may say more.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // The session goes on after an error.
    Query ok(conn, "select count(*) from mercpedvendaswebtemp");
    ok.open();
    // Still 1: the duplicate insert failed and the earlier row remains.
    EXPECT_EQ(ok.fieldByName("COUNT").asInteger(), 1);
}

TEST_F(QueryTest, TransactionScopeCommitsTogetherOrNotAtAll) {
    {
        db::Transaction t(conn);
        // exec uses conn, so these statements run inside t's transaction.
        exec("insert into bairro (bairro) values ('CENTRO')");
        exec("insert into bairro (bairro) values ('JARDIM')");
    }  // no commit: both undone
    {
        db::Transaction t(conn);
        exec("insert into bairro (bairro) values ('VILA NOVA')");
        // Only this scope commits, so VILA NOVA is the single row left.
        t.commit();
    }
    Query q(conn, "select bairro from bairro order by bairro");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("BAIRRO").asString(), "VILA NOVA");
}

TEST_F(QueryTest, RowNavigationAndLocate) {
    exec("insert into bairro (codbai, bairro) values (1, 'CENTRO')");
    exec("insert into bairro (codbai, bairro) values (2, 'JARDIM')");
    Query q(conn, "select * from bairro order by bairro");
    q.open();
    EXPECT_FALSE(q.eof());
    q.next();
    EXPECT_EQ(q.fieldByName("BAIRRO").asString(), "JARDIM");
    q.next();
    EXPECT_TRUE(q.eof());
    // locate works after eof, moving back to the first matching row.
    EXPECT_TRUE(q.locate("CODBAI", 1));
    EXPECT_EQ(q.fieldByName("BAIRRO").asString(), "CENTRO");
    EXPECT_FALSE(q.locate("BAIRRO", "NENHUM"));
    // An unknown field name throws instead of returning null.
    EXPECT_THROW(q.fieldByName("NOPE"), db::Error);
}

TEST_F(QueryTest, TextInALegacyCharsetIsReadAsWin1252) {
    // A column with character set none keeps raw bytes, which are decoded on read as WIN1252.
    exec("create table legado (nome varchar(20) character set none)");
    exec("insert into legado values (x'4A6FE36F2041E7FA636172')");  // "João Açúcar" in WIN1252
    Query q(conn, "select nome from legado");
    q.open();
    EXPECT_EQ(q.fieldByName("NOME").asString(), "João Açúcar");
}

}  // namespace
