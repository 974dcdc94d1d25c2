#pragma once
// Drives a session the way the browser does: keeps what the user typed on each screen,
// sends events with sequence numbers, and remembers what the server drew.

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ui/session.h"

namespace testing_support {

class Phone {
  public:
    explicit Phone(ui::Session& session);

    void type(const std::string& control, const std::string& text);
    nlohmann::json click(const std::string& control);
    nlohmann::json send(const std::string& control, const std::string& event,
                        nlohmann::json extra = nlohmann::json::object());
    nlohmann::json answerBox(const std::string& answer);  // the first open box

    std::string top() const;
    // Texts of the open boxes, oldest first.
    std::vector<std::string> messages() const;
    // The control's properties as the browser holds them now.
    nlohmann::json props(const std::string& screen, const std::string& control) const;
    std::string caption(const std::string& screen) const;
    std::string focus() const { return focus_; }
    const nlohmann::json& last() const { return last_; }

    // Applies an answer the way the browser does.
    void apply(const nlohmann::json& answer);

  private:
    void collect(const std::string& screen, const nlohmann::json& control);
    ui::Session& session_;
    std::int64_t seq_ = 0;
    nlohmann::json last_;
    std::vector<std::string> stack_;
    nlohmann::json messages_ = nlohmann::json::array();
    std::map<std::string, std::string> captions_;
    std::map<std::string, std::map<std::string, nlohmann::json>> props_;
    std::map<std::string, std::map<std::string, std::string>> typed_;
    std::string focus_;
};

}  // namespace testing_support
