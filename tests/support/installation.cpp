/*
 * Builds in a temporary folder a "run" working folder, a "stores" folder for databases, and the
 * settings file at the top beside "run". It then makes "run" the current directory, so the
 * relative path to the settings file finds it. The destructor returns to the saved directory
 * before removing the whole tree.
 */
#include "support/installation.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

Installation::Installation(const std::string& settings) {
    std::string pattern = (fs::temp_directory_path() / "store-install-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a test folder");
    dir_ = pattern;
    fs::create_directories(dir_ / "run");
    fs::create_directories(dir_ / "stores");
    writeSettings(settings);
    // The previous directory is saved before the change so the destructor can go back to it.
    previous_ = fs::current_path();
    fs::current_path(dir_ / "run");
}

Installation::~Installation() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(dir_, ec);
}

void Installation::writeSettings(const std::string& settings) {
    std::string text = settings;
    // Every "@PASTA@" is replaced by the stores folder with a trailing "/", so the settings point
    // at the databases that addStore puts there.
    for (auto at = text.find("@PASTA@"); at != std::string::npos; at = text.find("@PASTA@"))
        text.replace(at, 7, pasta());
    std::ofstream(dir_ / "BrivaneWeb.ini", std::ios::binary) << text;
}

fs::path Installation::addStore(const std::string& identificacao, const char* from) {
    fs::path dest = dir_ / "stores" / identificacao / "dados";
    fs::create_directories(dest);
    // Overwriting lets a test add the same identification twice, with the later template replacing
    // the earlier database.
    fs::copy_file(from, dest / "estoque.fdb", fs::copy_options::overwrite_existing);
    return dest / "estoque.fdb";
}

fs::path Installation::addDemoStore(const std::string& id) { return addStore(id, DEMO_TEMPLATE); }
fs::path Installation::addEmptyStore(const std::string& id) { return addStore(id, STORE_TEMPLATE); }

}  // namespace testing_support
