/*
 * Holds a screen's caption, close icon and name index. A caption or close-icon change takes a
 * fresh version from the session, so the next answer resends the whole screen.
 */
#include "ui/screen.h"

#include "ui/session.h"

namespace ui {

Screen::Screen(Session& session, std::string name, std::string caption)
    : Container(*this, std::move(name), "screen"), session_(session), caption_(std::move(caption)) {
    ownVersion_ = session_.nextVersion();
}

Screen::~Screen() = default;

void Screen::setCaption(std::string caption) {
    // Setting the same value again takes no version, so nothing is resent.
    if (caption == caption_) return;
    caption_ = std::move(caption);
    ownVersion_ = session_.nextVersion();
}

void Screen::setCloseIcon(bool shown) {
    if (shown == closeIcon_) return;
    closeIcon_ = shown;
    ownVersion_ = session_.nextVersion();
}

// These forward to the session, which owns the stack.
void Screen::show() { session_.show(*this); }
void Screen::showModal() { session_.showModal(*this); }
void Screen::close() { session_.close(*this); }

Control* Screen::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

nlohmann::json Screen::describe() const {
    nlohmann::json controls = nlohmann::json::array();
    for (const Control* c : children()) controls.push_back(c->describe());
    return {{"name", name()},
            {"caption", caption_},
            {"closeIcon", closeIcon_},
            {"controls", std::move(controls)}};
}

}  // namespace ui
