/*
 * Checks ui::DataGrid against a real database. App opens a db::Query over two inserted orders and
 * shows an Orders screen whose grid is bound to that query, with titles and a display format. The
 * test reads the grid from the start answer. It then sends row events carrying rowsVersion, which
 * move the query's current record. A version older than the reloaded rows is ignored and answered
 * with the new rows.
 */
#include <gtest/gtest.h>

#include "db/query.h"
#include "support/fresh_db.h"
#include "ui/data_grid.h"
#include "ui/screen.h"
#include "ui/session.h"

namespace {

struct Orders : ui::Screen {
    Orders(ui::Session& s, db::Query& q)
        : ui::Screen(s, "Orders", "Pedidos"), grid(*this, "grid", q) {
        grid.setColumns({{"NPEDIDO", "Pedido"}, {"TOTAL"}});
    }
    ui::DataGrid grid;
};

struct App : ui::Session {
    explicit App(db::Connection& conn) : ui::Session("Teste"), pedidos(conn) {
        pedidos.setSql("select npedido, total from cabpedvendas order by npedido");
        pedidos.setFieldLabel("TOTAL", "Total");
        pedidos.setFieldDisplayFormat("TOTAL", ",0.00");
    }
    void onStart() override {
        pedidos.open();
        screen<Screen>().show();
    }
    struct Screen : Orders {
        // Relies on the session being this App to reach its pedidos query.
        explicit Screen(ui::Session& s) : Orders(s, static_cast<App&>(s).pedidos) {}
    };
    db::Query pedidos;
};

TEST(DataGrid, ShowsTheDatasetAndATouchMovesItsCurrentRowWhileTheRowsAreTheSame) {
    testing_support::FreshDatabase store;
    db::Connection conn;
    conn.open(store.params());
    db::Query(conn, "insert into cabpedvendas (npedido, total) values (1, 1234.5)").execSql();
    db::Query(conn, "insert into cabpedvendas (npedido, total) values (2, 1.005)").execSql();
    App app(conn);
    auto start = nlohmann::json::parse(app.start());
    auto grid = start["screens"][0]["controls"][0]["props"];
    // With format ,0.00, 1234.5 shows as 1.234,50 and 1.005 as 1,01: a dot groups thousands and a
    // comma marks decimals.
    EXPECT_EQ(grid["rows"].dump(), R"([["1","1.234,50"],["2","1,01"]])");
    EXPECT_EQ(grid["columns"][1]["title"], "Total");
    EXPECT_EQ(grid["columns"][1]["align"], "right");
    EXPECT_EQ(grid["current"], 0);
    std::string seen = grid["rowsVersion"];

    auto touch = [&](int seq, int row, const std::string& version) {
        return nlohmann::json::parse(app.handle({{"seq", seq},
                                                 {"screen", "Orders"},
                                                 {"control", "grid"},
                                                 {"event", "row"},
                                                 {"row", row},
                                                 {"rowsVersion", version}}));
    };
    auto a = touch(1, 1, seen);
    EXPECT_EQ(app.pedidos.fieldByName("NPEDIDO").asInteger(), 2);
    EXPECT_EQ(a["patches"][0]["props"]["current"], 1);

    // Someone added an order and the list was reloaded: a touch on the old rows is ignored.
    db::Query(conn, "insert into cabpedvendas (npedido, total) values (0, 5)").execSql();
    app.pedidos.close();
    app.pedidos.open();
    // seen is the version from before the reload, so this touch is ignored. recNo stays 0 and the
    // patch carries all three rows.
    a = touch(2, 1, seen);
    EXPECT_EQ(app.pedidos.recNo(), 0);
    EXPECT_EQ(a["patches"][0]["props"]["rows"].size(), 3u);
}

}  // namespace
