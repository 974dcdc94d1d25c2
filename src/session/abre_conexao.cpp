/*
 * Opens the session's connection for the identification typed at login. Path-like identifications
 * and unreadable settings are refused before any attempt. The connection is closed first, so every
 * false return leaves it closed.
 */
#include "db/error.h"
#include "session/main_module.h"
#include "session/settings.h"

bool TUniMainModule::AbreConexao() {
    Conexao.close();
    if (!session::isPlainFolderName(iIdentificacao)) return false;
    std::optional<session::StoreSettings> settings = session::readSettings(session::kSettingsFile);
    if (!settings) return false;

    db::ConnectionParams params;
    params.user = settings->usuario;
    params.password = settings->senha;
    params.server = settings->servidor;
    params.port = settings->porta;
    params.protocol = settings->protocolo;
    params.database = session::databasePath(settings->pasta, iIdentificacao);
    try {
        Conexao.open(params);
    } catch (const db::Error&) {
        Conexao.close();
        return false;
    }
    return true;
}
