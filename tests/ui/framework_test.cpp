/*
 * Exercises the ui screen framework by sending raw JSON requests to ui::Session::handle. There are
 * two screens. On First, buttons count, open Second or throw, and others are hidden, disabled or
 * inside a hidden panel. Second closes itself and asks for confirmations. The Framework fixture
 * starts the App in SetUp and numbers requests from its own counter. Tests store answers in last
 * so that answer() can reply to the first open box. The tests cover the first page, patches,
 * repeated and out-of-order requests, refusals with their statuses, closing, confirmations and
 * errors thrown in handlers.
 */
#include <gtest/gtest.h>

#include "ui/errors.h"
#include "ui/screen.h"
#include "ui/session.h"
#include "ui/widgets.h"

namespace {

struct Second : ui::Screen {
    explicit Second(ui::Session& s) : ui::Screen(s, "Second", "Segunda") {
        setCloseIcon(true);
        edtNome.setText("designed");
        // close is called first and the lambda keeps using this. A later test expects a fresh
        // instance with closedClicks at 0 and edtNome back to its designed text.
        btnFechar.onClick([this] {
            close();
            // Still safe to touch its own controls: discarded only after the event.
            edtNome.setText("closing");
            ++closedClicks;
        });
        btnPerguntar.onClick([this] {
            session().confirm("Excluir?", [this](bool yes) { answer = yes ? "yes" : "no"; });
        });
        // Asks and closes in one handler, so the box is still open when the screen is discarded.
        btnPerguntarEFechar.onClick([this] {
            session().confirm("Excluir?", [this](bool) { answer = "ran"; });
            close();
        });
    }
    ui::Edit edtNome{*this, "edtNome"};
    ui::Button btnFechar{*this, "btnFechar", "Fechar"};
    ui::Button btnPerguntar{*this, "btnPerguntar", "Perguntar"};
    ui::Button btnPerguntarEFechar{*this, "btnPerguntarEFechar", "Perguntar e fechar"};
    int closedClicks = 0;
    std::string answer;
};

struct First : ui::Screen {
    explicit First(ui::Session& s) : ui::Screen(s, "First", "Primeira") {
        btnAbrir.onClick([this] { session().screen<Second>().show(); });
        btnContar.onClick([this] {
            ++counted;
            lblTotal.setCaption(std::to_string(counted));
        });
        btnOculto.onClick([this] { ++counted; });
        btnOculto.setVisible(false);
        btnDesligado.onClick([this] { ++counted; });
        btnDesligado.setEnabled(false);
        btnNoPainel.onClick([this] { ++counted; });
        pnlOculto.setVisible(false);
        edtSoLeitura.setReadOnly(true);
        edtSoLeitura.setText("do servidor");
        // The exception's text comes back to the browser as a message box, as
        // AnErrorInAHandlerIsShown checks.
        btnFalhar.onClick([] { throw std::runtime_error("violation of PRIMARY or UNIQUE KEY"); });
    }
    ui::Button btnAbrir{*this, "btnAbrir", "Abrir"};
    ui::Button btnContar{*this, "btnContar", "Contar"};
    ui::Label lblTotal{*this, "lblTotal", "0"};
    ui::Button btnOculto{*this, "btnOculto", "Oculto"};
    ui::Button btnDesligado{*this, "btnDesligado", "Desligado"};
    ui::Panel pnlOculto{*this, "pnlOculto"};
    // Placed in pnlOculto, which is hidden, so this button is out of reach although it is not
    // hidden itself.
    ui::Button btnNoPainel{pnlOculto, "btnNoPainel", "No painel"};
    ui::Edit edtLivre{*this, "edtLivre"};
    ui::Edit edtSoLeitura{*this, "edtSoLeitura"};
    ui::Button btnFalhar{*this, "btnFalhar", "Falhar"};
    int counted = 0;
};

struct App : ui::Session {
    App() : ui::Session("Teste") {}
    void onStart() override { screen<First>().show(); }
};

class Framework : public ::testing::Test {
  protected:
    void SetUp() override { start = nlohmann::json::parse(app.start()); }

    nlohmann::json send(const std::string& screen, const std::string& control,
                        nlohmann::json values = nlohmann::json::object()) {
        nlohmann::json r = {{"seq", ++seq},
                            {"screen", screen},
                            {"control", control},
                            {"event", "click"},
                            {"values", values}};
        return nlohmann::json::parse(app.handle(r));
    }
    nlohmann::json answer(const std::string& a) {
        // Reads last, so a test must store the answer that opened the box in last before calling
        // this.
        int box = last["messages"][0]["id"];
        return nlohmann::json::parse(app.handle({{"seq", ++seq}, {"box", box}, {"answer", a}}));
    }
    // Returns the status of the ui::BadRequest the session throws, or 200 when the request went
    // through.
    int refusal(const std::string& screen, const std::string& control) {
        try {
            send(screen, control);
        } catch (const ui::BadRequest& e) {
            return e.status();
        }
        return 200;
    }

    App app;
    nlohmann::json start, last;
    std::int64_t seq = 0;
};

TEST_F(Framework, TheFirstPageCarriesTheWholeTopScreen) {
    EXPECT_EQ(start["stack"], nlohmann::json{"First"});
    ASSERT_EQ(start["screens"].size(), 1u);
    EXPECT_EQ(start["screens"][0]["caption"], "Primeira");
    // First declares ten controls, but btnNoPainel is a child of pnlOculto, which leaves nine at
    // the top level.
    EXPECT_EQ(start["screens"][0]["controls"].size(), 9u);
}

TEST_F(Framework, OnlyTheControlAHandlerChangedGoesOutAndOnlyOnce) {
    last = send("First", "btnContar");
    ASSERT_EQ(last["patches"].size(), 1u);
    EXPECT_EQ(last["patches"][0]["name"], "lblTotal");
    EXPECT_EQ(last["patches"][0]["props"]["caption"], "1");
    EXPECT_TRUE(last["screens"].empty());
    // Typing is not echoed back: the browser already shows it.
    last = send("First", "btnAbrir", {{"edtLivre", "typed"}});
    EXPECT_TRUE(last["patches"].empty());
    EXPECT_EQ(app.screen<First>().edtLivre.text(), "typed");
}

TEST_F(Framework, ARepeatedRequestGetsTheSameAnswerWithoutRunningAgain) {
    nlohmann::json r = {{"seq", 1},
                        {"screen", "First"},
                        {"control", "btnContar"},
                        {"event", "click"},
                        {"values", nlohmann::json::object()}};
    std::string first = app.handle(r);
    std::string again = app.handle(r);
    EXPECT_EQ(first, again);
    EXPECT_EQ(app.screen<First>().counted, 1);
    r["seq"] = 5;  // a gap: the browser lost track and must resync
    EXPECT_THROW(app.handle(r), ui::BadRequest);
    // A resync with the same seq returns the top screen whole and does not run btnContar again.
    auto resync = nlohmann::json::parse(app.handle({{"seq", 5}, {"resync", true}}));
    EXPECT_EQ(resync["screens"].size(), 1u);
    EXPECT_EQ(app.screen<First>().counted, 1);
}

TEST_F(Framework, EventsForControlsTheUserCannotReachAreRefused) {
    struct Case {
        const char* screen;
        const char* control;
        int status;
    };
    // Hidden, disabled and inside a hidden panel give 403. An unknown name gives 404, a screen
    // that is not open yet gives 409, and a label gives 400.
    const Case cases[] = {
        {"First", "btnOculto", 403}, {"First", "btnDesligado", 403}, {"First", "btnNoPainel", 403},
        {"First", "nenhum", 404},    {"Second", "btnFechar", 409},   {"First", "lblTotal", 400},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.screen, c.control), c.status) << c.control;
    // None of the refused clicks reached a handler.
    EXPECT_EQ(app.screen<First>().counted, 0);
    // A read-only field keeps what the server put there, whatever a request says.
    send("First", "btnContar", {{"edtSoLeitura", "forged"}});
    EXPECT_EQ(app.screen<First>().edtSoLeitura.text(), "do servidor");
}

TEST_F(Framework, AHandlerClosesItsOwnScreenWhichComesBackAsDesigned) {
    send("First", "btnAbrir");
    last = send("Second", "btnFechar", {{"edtNome", "typed"}});
    // Closing pops Second off the stack and discards it, so hasScreen stays false until
    // screen<Second>() builds a new one.
    EXPECT_EQ(last["stack"], nlohmann::json{"First"});
    EXPECT_FALSE(app.hasScreen<Second>());
    last = send("First", "btnAbrir");
    EXPECT_EQ(app.screen<Second>().edtNome.text(), "designed");
    EXPECT_EQ(app.screen<Second>().closedClicks, 0);
    ASSERT_EQ(last["screens"].size(), 1u);  // the new instance goes out whole
    EXPECT_EQ(last["screens"][0]["name"], "Second");
}

TEST_F(Framework, TheCloseIconClosesOnlyAScreenThatHasOne) {
    // The close event names no control. First has no close icon, so its close is refused.
    auto close = [&](const char* screen) {
        return nlohmann::json::parse(
            app.handle({{"seq", ++seq}, {"screen", screen}, {"control", ""}, {"event", "close"}}));
    };
    EXPECT_THROW(close("First"), ui::BadRequest);
    send("First", "btnAbrir");
    last = close("Second");
    EXPECT_EQ(last["stack"], nlohmann::json{"First"});
}

TEST_F(Framework, AConfirmationRunsItsAnswerUnlessItsScreenWasDiscarded) {
    send("First", "btnAbrir");
    last = send("Second", "btnPerguntar");
    ASSERT_EQ(last["messages"].size(), 1u);
    EXPECT_EQ(last["messages"][0]["kind"], "confirm");
    last = answer("no");
    EXPECT_EQ(app.screen<Second>().answer, "no");
    EXPECT_TRUE(last["messages"].empty());

    last = send("Second", "btnPerguntarEFechar");
    EXPECT_EQ(last["stack"], nlohmann::json{"First"});
    last = answer("yes");  // its screen is gone: nothing runs, the box closes
    EXPECT_TRUE(last["messages"].empty());
    EXPECT_FALSE(app.hasScreen<Second>());
}

TEST_F(Framework, AnErrorInAHandlerIsShownAndTheSessionGoesOn) {
    last = send("First", "btnFalhar");
    ASSERT_EQ(last["messages"].size(), 1u);
    EXPECT_EQ(last["messages"][0]["text"], "violation of PRIMARY or UNIQUE KEY");
    // The error box is answered before the next event. counted reaching 1 shows that handlers
    // still run afterwards.
    answer("ok");
    last = send("First", "btnContar");
    EXPECT_EQ(app.screen<First>().counted, 1);
}

}  // namespace
