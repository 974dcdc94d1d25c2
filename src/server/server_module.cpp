#include "server/server_module.h"

#include "screens/login/login_form.h"
#include "screens/menu/main_form.h"
#include "session/main_module.h"

TUniServerModule::TUniServerModule(std::filesystem::path sourceRoot)
    : sourceRoot_(std::move(sourceRoot)) {}

ui::ServerSettings TUniServerModule::settings() const {
    ui::ServerSettings s;
    s.port = kPort;
    s.title = kServerTitle;
    s.staticRoots = {sourceRoot_ / "src/ui/client", sourceRoot_ / "src/server/static"};
    s.styleSheets = {sourceRoot_ / "src/ui/client/app.css", sourceRoot_ / "src/server/style.css"};
    return s;
}

ui::SessionFactory TUniServerModule::sessionModule() {
    // The session module shows the login screen (TUnimLoginForm1) when the session starts;
    // the login shows the main screen (TMainmForm).
    return [] { return std::make_unique<TUniMainModule>(); };
}
