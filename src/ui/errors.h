#pragma once
#include <stdexcept>
#include <string>

namespace ui {

// A request the server refuses; the HTTP layer answers it with `status` and the text.
class BadRequest : public std::runtime_error {
  public:
    BadRequest(int status, const std::string& what) : std::runtime_error(what), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

}  // namespace ui
