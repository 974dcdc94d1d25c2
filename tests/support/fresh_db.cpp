/*
 * Makes a unique temporary folder, copies the empty or demo template database into it, and removes
 * the whole folder when the object is destroyed. params points a "Local" connection at the copy.
 */
#include "support/fresh_db.h"

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

FreshDatabase::FreshDatabase(Content content) {
    std::string pattern = (fs::temp_directory_path() / "store-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so it needs the string's own writable buffer; it
    // returns null when no folder could be made.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a test folder");
    dir_ = pattern;
    path_ = dir_ / "estoque.fdb";
    fs::copy_file(content == Content::Demo ? DEMO_TEMPLATE : STORE_TEMPLATE, path_);
}

FreshDatabase::~FreshDatabase() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir_, ec);
}

db::ConnectionParams FreshDatabase::params() const {
    db::ConnectionParams p;
    p.protocol = "Local";
    p.database = path_.string();
    return p;
}

}  // namespace testing_support
