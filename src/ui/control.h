#pragma once
// A control of a screen: its properties go to the browser as JSON, and every change of a
// property gets a new version so that an answer carries only what changed.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ui {

class Screen;
class Container;

class Control {
  public:
    Control(Container& parent, std::string name, std::string kind);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }
    const std::string& kind() const { return kind_; }
    Screen& screen() const { return *screen_; }

    bool visible() const { return props_.value("visible", true); }
    void setVisible(bool v) { set("visible", v); }
    bool enabled() const { return props_.value("enabled", true); }
    void setEnabled(bool v) { set("enabled", v); }
    // A style property the browser applies: color, background, fontSize, bold, height,
    // width, margin [top, right, bottom, left], align, textAlign.
    void setStyle(const std::string& key, nlohmann::json value);

    // Event handlers, by the browser's event names.
    void on(const std::string& event, std::function<void()> handler);
    bool handles(const std::string& event) const { return handlers_.count(event) != 0; }
    void fire(const std::string& event);

    // Visible and enabled here and in every container around it.
    bool usable() const;
    // The user may change its value: usable and not read-only.
    virtual bool userEditable() const { return false; }
    // Takes the value the browser reports; no new version, the browser already shows it.
    virtual void acceptUserValue(const nlohmann::json&) {}
    // Bound controls pick up changes of their dataset before an answer is built.
    virtual void refresh() {}

    virtual nlohmann::json describe() const;
    const nlohmann::json& props() const { return props_; }
    std::uint64_t version() const { return version_; }
    virtual void forEach(const std::function<void(Control&)>& f) { f(*this); }

  protected:
    // The root control of a screen.
    Control(Screen& self, std::string name, std::string kind);
    void set(const std::string& key, nlohmann::json value);
    nlohmann::json props_ = nlohmann::json::object();

  private:
    void bump();
    Screen* screen_;
    Container* parent_ = nullptr;
    std::string name_, kind_;
    std::map<std::string, std::function<void()>> handlers_;
    std::uint64_t version_ = 0;
};

class Container : public Control {
  public:
    enum class Layout { Column, Row, Grid };
    Container(Container& parent, std::string name, std::string kind = "panel");
    void add(Control& child) { children_.push_back(&child); }
    const std::vector<Control*>& children() const { return children_; }
    void setLayout(Layout layout, int columns = 1);
    nlohmann::json describe() const override;
    void forEach(const std::function<void(Control&)>& f) override;

  protected:
    Container(Screen& self, std::string name, std::string kind);

  private:
    std::vector<Control*> children_;
};

using Panel = Container;

}  // namespace ui
