/*
 * Checks three functions. readSettings reads the settings file into a StoreSettings,
 * isPlainFolderName decides whether an identification may be used as a single folder name, and
 * databasePath joins a folder, an identification and the database file. Each settings case makes
 * its own Installation, deletes the settings file the Installation wrote beside the working
 * folder, and then writes the case's bytes in its place.
 */
#include "session/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/installation.h"

namespace {

using session::readSettings;
using session::StoreSettings;

TEST(Settings, MissingFileOrKeysGiveTheDefaults) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file at all
        StoreSettings expected;
    };
    // Expected values start from a default-constructed StoreSettings and change only the keys a
    // case sets, so every other field must keep its default.
    StoreSettings defaults;
    StoreSettings tcp = defaults;
    tcp.servidor = "192.168.0.10";
    tcp.porta = "3051";
    tcp.protocolo = "TCPIP";
    tcp.usuario = "VENDAS";
    tcp.senha = "s3nh@";
    StoreSettings latin = defaults;
    latin.senha = "ma\xe7\xe3";
    StoreSettings partial = defaults;
    partial.protocolo = "TCPIP";
    // Section and key names match in any case. Lines with no '=', with an empty key or with
    // control bytes are skipped without failing the read, and Latin-1 bytes are kept as they are.
    const Case cases[] = {
        {"no file", nullptr, defaults},
        {"empty file", "", defaults},
        {"other section only", "[Outro]\nServidor=x\n", defaults},
        {"every key",
         "[Rest]\nServidor=192.168.0.10\nPorta=3051\nProtocolo=TCPIP\nUsuario=VENDAS\nSenha=s3nh@"
         "\n",
         tcp},
        {"keys in any case",
         "[rest]\nSERVIDOR=192.168.0.10\nporta=3051\nProtocolo=TCPIP\n"
         "usuario=VENDAS\nsenha=s3nh@\n",
         tcp},
        {"garbage lines around", "lixo sem igual\n\x01\x02\n[Rest]\nProtocolo=TCPIP\n=sem chave\n",
         partial},
        {"Latin-1 bytes", "[Rest]\nSenha=ma\xe7\xe3\n", latin},
    };
    for (const auto& c : cases) {
        testing_support::Installation dir;
        std::filesystem::remove("../BrivaneWeb.ini");
        // Binary mode writes the bytes unchanged, so the Latin-1 case reaches the reader exactly
        // as written.
        if (c.file) std::ofstream("../BrivaneWeb.ini", std::ios::binary) << c.file;
        auto s = readSettings(session::kSettingsFile);
        // Even with no file at all, readSettings returns a value that holds the defaults.
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->servidor, c.expected.servidor) << c.name;
        EXPECT_EQ(s->porta, c.expected.porta) << c.name;
        EXPECT_EQ(s->protocolo, c.expected.protocolo) << c.name;
        EXPECT_EQ(s->usuario, c.expected.usuario) << c.name;
        EXPECT_EQ(s->senha, c.expected.senha) << c.name;
        EXPECT_EQ(s->pasta, c.expected.pasta) << c.name;
    }
}

TEST(Settings, IdentificationMustNameOneFolder) {
    struct Case {
        const char* id;
        bool plain;
    };
    // The empty text counts as plain. Any slash, backslash, colon or "..", even inside "X..Y",
    // makes a name not plain.
    const Case cases[] = {
        {"DEMO", true}, {"LOJA 2", true}, {"", true},    {"..\\DEMO", false}, {"../DEMO", false},
        {"A/B", false}, {"A\\B", false},  {"C:", false}, {"..", false},       {"X..Y", false},
    };
    for (const auto& c : cases) EXPECT_EQ(session::isPlainFolderName(c.id), c.plain) << c.id;
}

TEST(Settings, DatabasePathUsesTheFoldersOwnSeparator) {
    struct Case {
        const char* pasta;
        const char* expected;
    };
    // A trailing separator on the folder is optional and is not doubled, and the separators added
    // match the one the folder already uses.
    const Case cases[] = {
        {"c:\\brivane\\", "c:\\brivane\\DEMO\\dados\\estoque.fdb"},
        {"c:\\brivane", "c:\\brivane\\DEMO\\dados\\estoque.fdb"},
        {"/srv/brivane/", "/srv/brivane/DEMO/dados/estoque.fdb"},
        {"/srv/brivane", "/srv/brivane/DEMO/dados/estoque.fdb"},
    };
    for (const auto& c : cases) EXPECT_EQ(session::databasePath(c.pasta, "DEMO"), c.expected);
}

}  // namespace
