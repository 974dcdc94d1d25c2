#pragma once
// A store installation on disk as the server finds it: a working folder, the settings file
// beside it ("../BrivaneWeb.ini") and the store databases under the folder it names.
// The test runs inside the working folder while the object lives.

#include <filesystem>
#include <string>

namespace testing_support {

class Installation {
  public:
    // `settings`: the lines of the file; "@PASTA@" stands for the installations' folder.
    explicit Installation(const std::string& settings = "[Rest]\nPasta=@PASTA@\n");
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Copies the demo store as the database of `identificacao`; returns its path.
    std::filesystem::path addDemoStore(const std::string& identificacao);
    std::filesystem::path addEmptyStore(const std::string& identificacao);
    void writeSettings(const std::string& settings);
    std::string pasta() const { return (dir_ / "stores").string() + "/"; }

  private:
    std::filesystem::path addStore(const std::string& identificacao, const char* from);
    std::filesystem::path dir_, previous_;
};

}  // namespace testing_support
