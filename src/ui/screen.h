#pragma once
// A screen of a session: a class derived from Screen lays out its controls (members) in its
// constructor and binds their events to its handlers.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ui/control.h"

namespace ui {

class Session;

class Screen : public Container {
  public:
    // `name`: the class name without its leading T.
    Screen(Session& session, std::string name, std::string caption);
    ~Screen() override;

    Session& session() const { return session_; }
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);
    // A close icon in the title bar; off unless a screen asks for it.
    void setCloseIcon(bool shown);
    bool closeIcon() const { return closeIcon_; }

    void onShow(std::function<void()> handler) { onShow_ = std::move(handler); }
    void show();
    void showModal();
    void close();

    Control* find(std::string_view name) const;
    void registerControl(Control& c) { byName_[c.name()] = &c; }

    nlohmann::json describe() const override;
    std::uint64_t ownVersion() const { return ownVersion_; }
    // Lives as long as the screen: a confirmation holds a weak reference to it.
    std::weak_ptr<bool> aliveToken() const { return alive_; }

  private:
    friend class Session;
    void runShow() {
        if (onShow_) onShow_();
    }
    Session& session_;
    std::string caption_;
    bool closeIcon_ = false;
    std::uint64_t ownVersion_ = 0;
    std::function<void()> onShow_;
    std::map<std::string, Control*, std::less<>> byName_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
