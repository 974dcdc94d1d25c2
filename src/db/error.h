#pragma once
#include <stdexcept>
#include <string>

namespace db {

// A failure of the store database or of the dataset layer; what() holds Firebird's own text.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace db
