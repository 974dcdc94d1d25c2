/*
 * Reads the store settings file and builds database paths from it. readSettings starts from
 * defaults and overrides them from the Rest section. isPlainFolderName screens the identification
 * that databasePath then joins below the folder.
 */
#include "session/settings.h"

#include <INIReader.h>

namespace session {

std::optional<StoreSettings> readSettings(const std::filesystem::path& file) {
    StoreSettings s;
    std::error_code ec;
    // A missing file gives the defaults, and so does one whose existence cannot be checked, since
    // exists then reports false.
    if (!std::filesystem::exists(file, ec)) return s;
    INIReader ini(file.string());
    // -1: the file is there but could not be opened. Lines that are not settings are skipped.
    if (ini.ParseError() == -1) return std::nullopt;
    s.servidor = ini.Get("Rest", "Servidor", s.servidor);
    s.porta = ini.Get("Rest", "Porta", s.porta);
    s.protocolo = ini.Get("Rest", "Protocolo", s.protocolo);
    s.usuario = ini.Get("Rest", "Usuario", s.usuario);
    s.senha = ini.Get("Rest", "Senha", s.senha);
    s.pasta = ini.Get("Rest", "Pasta", s.pasta);
    return s;
}

bool isPlainFolderName(std::string_view id) {
    // Refuses any slash, backslash, drive colon or "..". An empty identification passes.
    return id.find_first_of("\\/:") == std::string_view::npos &&
           id.find("..") == std::string_view::npos;
}

std::string databasePath(const std::string& pasta, const std::string& identificacao) {
    // Any '/' in pasta selects '/', otherwise a backslash. For example, "/srv/b" and "L1" give
    // "/srv/b/L1/dados/estoque.fdb"; an empty pasta gives "L1\dados\estoque.fdb".
    char sep = pasta.find('/') != std::string::npos ? '/' : '\\';
    std::string path = pasta;
    if (!path.empty() && path.back() != sep) path += sep;
    return path + identificacao + sep + "dados" + sep + "estoque.fdb";
}

}  // namespace session
