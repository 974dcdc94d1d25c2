/*
 * The base of the widget tree. Each control keeps a JSON property map, event handlers and a
 * version number taken from the session. Construction under a parent and every property change
 * that differs from the stored value take a fresh number. A control built on a parent adds itself
 * to that parent and registers with its screen; the screen's own constructor form does neither.
 * describe turns a container and its children into a nested JSON tree.
 */
#include "ui/control.h"

#include "ui/screen.h"
#include "ui/session.h"

namespace ui {

Control::Control(Container& parent, std::string name, std::string kind)
    : screen_(&parent.screen()), parent_(&parent), name_(std::move(name)), kind_(std::move(kind)) {
    parent.add(*this);
    screen_->registerControl(*this);
    bump();
}

Control::Control(Screen& self, std::string name, std::string kind)
    : screen_(&self), name_(std::move(name)), kind_(std::move(kind)) {}

// Takes a new number from the session each time; the control keeps only the latest.
void Control::bump() { version_ = screen_->session().nextVersion(); }

void Control::set(const std::string& key, nlohmann::json value) {
    auto it = props_.find(key);
    // Setting an identical value leaves the version alone, so repeating a style does not count as
    // a change.
    if (it != props_.end() && *it == value) return;
    props_[key] = std::move(value);
    bump();
}

void Control::setStyle(const std::string& key, nlohmann::json value) {
    // Copies the style object, changes one key and stores the whole object back, so only a real
    // difference bumps the version.
    nlohmann::json style = props_.value("style", nlohmann::json::object());
    style[key] = std::move(value);
    set("style", std::move(style));
}

void Control::on(const std::string& event, std::function<void()> handler) {
    // Registering an event again replaces its handler. The events list is rebuilt from the map, so
    // each event appears once.
    handlers_[event] = std::move(handler);
    nlohmann::json events = nlohmann::json::array();
    for (const auto& [name, h] : handlers_) events.push_back(name);
    set("events", std::move(events));
}

void Control::fire(const std::string& event) {
    auto it = handlers_.find(event);
    // An event with no handler does nothing.
    if (it != handlers_.end()) it->second();
}

bool Control::usable() const {
    // A control is usable only if it and every ancestor are visible and enabled.
    for (const Control* c = this; c; c = c->parent_)
        if (!c->visible() || !c->enabled()) return false;
    return true;
}

nlohmann::json Control::describe() const {
    return {{"name", name_}, {"kind", kind_}, {"props", props_}};
}

Container::Container(Container& parent, std::string name, std::string kind)
    : Control(parent, std::move(name), std::move(kind)) {}

Container::Container(Screen& self, std::string name, std::string kind)
    : Control(self, std::move(name), std::move(kind)) {}

void Container::setLayout(Layout layout, int columns) {
    // Indexed by the enum's value, so this order must follow Layout's.
    static const char* names[] = {"column", "row", "grid"};
    set("layout", names[static_cast<int>(layout)]);
    // Columns are written only for a grid; switching away keeps any earlier columns property.
    if (layout == Layout::Grid) set("columns", columns);
}

nlohmann::json Container::describe() const {
    nlohmann::json d = Control::describe();
    nlohmann::json kids = nlohmann::json::array();
    for (const Control* c : children_) kids.push_back(c->describe());
    d["children"] = std::move(kids);
    return d;
}

void Container::forEach(const std::function<void(Control&)>& f) {
    // Pre-order: the container is visited before its children, depth first.
    f(*this);
    for (Control* c : children_) c->forEach(f);
}

}  // namespace ui
