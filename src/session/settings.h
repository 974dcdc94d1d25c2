#pragma once
// The store's settings file, read afresh at every login so a change takes effect without
// a restart.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace session {

struct StoreSettings {
    std::string servidor = "localhost";
    std::string porta = "3050";
    std::string protocolo = "Local";
    std::string usuario = "SYSDBA";
    std::string senha;  // no default: a missing key sends an empty password
    // The folder that holds the installations, one sub-folder per identification.
    std::string pasta = "c:\\brivane\\";
};

// Section "Rest" of the file; a missing file or key gives the default. Nothing when the
// file exists but cannot be read.
std::optional<StoreSettings> readSettings(const std::filesystem::path& file);

// The settings file beside the server's working folder.
inline const char* kSettingsFile = "../BrivaneWeb.ini";

// An identification names one folder: no separators, no drive, no way up.
bool isPlainFolderName(std::string_view identificacao);

// pasta + identification + "dados" + "estoque.fdb", with the folder's own separator.
std::string databasePath(const std::string& pasta, const std::string& identificacao);

}  // namespace session
