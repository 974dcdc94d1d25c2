#pragma once
// The server module: the settings that are the same for every session, fixed here and
// read from no file, and which classes play which role.

#include <filesystem>
#include <string>

#include "ui/server_settings.h"
#include "ui/session_table.h"

struct TUniServerModule {
    // What the store sees of the server.
    static constexpr unsigned short kPort = 8078;
    static constexpr const char* kServerTitle = "Selvora Forca Vendas";
    static constexpr const char* kProcessTitle = "Brivane Força de Vendas";
    static constexpr const char* kTempFolder = "temp\\";

    // Prepared for TLS, which stays off: the phones speak plain HTTP on the store's network.
    struct Tls {
        bool enabled = false;
        std::string certFile = "cert.pem";
        std::string keyFile = "key.pem";
        std::string rootCertFile = "root.pem";
        int verifyDepth = 0;  // the browser's certificate is not verified
        std::string minVersion = "TLS 1.2";
    };
    Tls tls;

    // The browser's files (the framework's client and the server's own pictures and style).
    explicit TUniServerModule(std::filesystem::path sourceRoot);
    ui::ServerSettings settings() const;

    // Session module, login screen and main screen: one new session module per browser.
    static ui::SessionFactory sessionModule();

  private:
    std::filesystem::path sourceRoot_;
};
