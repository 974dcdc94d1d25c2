/*
 * Mirrors a browser's view of a ui::Session for tests. The constructor applies the start answer.
 * Each send, click or answerBox posts a request numbered from seq_, parses the reply and folds it
 * in through apply. apply rebuilds the captions and properties of every screen sent whole, lays
 * patches over them, and replaces the stack, the open boxes and the focus. Text typed on each
 * screen waits in typed_ until send reports it as that control's value.
 */
#include "support/phone.h"

#include <stdexcept>

namespace testing_support {

Phone::Phone(ui::Session& session) : session_(session) {
    apply(nlohmann::json::parse(session_.start()));
}

// Walks the control tree depth first, so nested controls land flat in the screen's map, keyed by
// name. A later control with the same name overwrites an earlier one.
void Phone::collect(const std::string& screen, const nlohmann::json& control) {
    props_[screen][control["name"]] = control["props"];
    if (control.contains("children"))
        for (const auto& child : control["children"]) collect(screen, child);
}

void Phone::apply(const nlohmann::json& a) {
    last_ = a;
    for (const auto& s : a["screens"]) {
        std::string name = s["name"];
        captions_[name] = s["caption"];
        // A screen sent whole starts from scratch: its old properties and anything typed on it are
        // dropped before its controls are collected again.
        props_[name].clear();
        typed_[name].clear();
        for (const auto& c : s["controls"]) collect(name, c);
    }
    for (const auto& p : a["patches"]) {
        std::string screen = p["screen"], name = p["name"];
        props_[screen][name] = p["props"];
        // A handler's new text replaces what was typed, as in the browser.
        if (p["props"].contains("text")) typed_[screen].erase(name);
    }
    stack_ = a["stack"].get<std::vector<std::string>>();
    messages_ = a["messages"];
    focus_ = a.contains("focus") ? a["focus"]["control"].get<std::string>() : std::string();
}

void Phone::type(const std::string& control, const std::string& text) {
    typed_[top()][control] = text;
}

nlohmann::json Phone::send(const std::string& control, const std::string& event,
                           nlohmann::json extra) {
    nlohmann::json values = nlohmann::json::object();
    // Each value comes from what was typed, else from the control's text, else from its index.
    // Controls with none of these are left out, and only the top screen is reported.
    for (const auto& [name, p] : props_[top()]) {
        auto typed = typed_[top()].find(name);
        if (typed != typed_[top()].end())
            values[name] = typed->second;
        else if (p.contains("text"))
            values[name] = p["text"];
        else if (p.contains("index"))
            values[name] = p["index"];
    }
    // The counter is bumped before use, so the first request carries 1.
    nlohmann::json request = {{"seq", ++seq_},
                              {"screen", top()},
                              {"control", control},
                              {"event", event},
                              {"values", values}};
    // Keys in extra replace request keys of the same name.
    request.update(extra);
    apply(nlohmann::json::parse(session_.handle(request)));
    return last_;
}

nlohmann::json Phone::click(const std::string& control) { return send(control, "click"); }

nlohmann::json Phone::answerBox(const std::string& answer) {
    if (messages_.empty()) throw std::logic_error("no box is open");
    nlohmann::json request = {{"seq", ++seq_}, {"box", messages_[0]["id"]}, {"answer", answer}};
    apply(nlohmann::json::parse(session_.handle(request)));
    return last_;
}

std::string Phone::top() const { return stack_.empty() ? std::string() : stack_.back(); }

std::vector<std::string> Phone::messages() const {
    std::vector<std::string> out;
    for (const auto& m : messages_) out.push_back(m["text"]);
    return out;
}

nlohmann::json Phone::props(const std::string& screen, const std::string& control) const {
    return props_.at(screen).at(control);
}

std::string Phone::caption(const std::string& screen) const { return captions_.at(screen); }

}  // namespace testing_support
