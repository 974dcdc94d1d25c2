#pragma once
// A private copy of a store database for one test, removed when the test ends.

#include <filesystem>
#include <string>

#include "db/connection.h"

namespace testing_support {

class FreshDatabase {
  public:
    // The empty store (schema only) or the demo store.
    enum class Content { Empty, Demo };
    explicit FreshDatabase(Content content = Content::Empty);
    ~FreshDatabase();
    FreshDatabase(const FreshDatabase&) = delete;
    FreshDatabase& operator=(const FreshDatabase&) = delete;

    const std::filesystem::path& path() const { return path_; }
    db::ConnectionParams params() const;  // protocol "Local" on the copy

  private:
    std::filesystem::path dir_, path_;
};

}  // namespace testing_support
