/*
 * Declares the plain controls over Control and Container, each a thin layer that keeps its state
 * in the props_ properties through set and reads it back with a default. Edit and ChoiceList also
 * keep their own copy of the value. Edit, ChoiceList and TabPanel override userEditable and
 * acceptUserValue, the path by which a value reported by the browser reaches them.
 */
#pragma once
// The plain controls: label, button, edit, memo, picture, choice list, tabs.

#include <string>
#include <vector>

#include "ui/control.h"

namespace ui {

class Label : public Control {
  public:
    Label(Container& parent, std::string name, std::string caption = {});
    // Reads the property written by setCaption, or "" when none was set.
    std::string caption() const { return props_.value("caption", ""); }
    void setCaption(std::string c) { set("caption", std::move(c)); }
};

class Button : public Control {
  public:
    enum class Kind { Normal, Action };
    Button(Container& parent, std::string name, std::string caption = {}, Kind kind = Kind::Normal);
    std::string caption() const { return props_.value("caption", ""); }
    void setCaption(std::string c) { set("caption", std::move(c)); }
    void setIcon(std::string icon) { set("icon", std::move(icon)); }
    void onClick(std::function<void()> h) { on("click", std::move(h)); }
};

class Edit : public Control {
  public:
    Edit(Container& parent, std::string name, std::string kind = "edit");
    // The server's copy; for a password edit it differs from the text property, which stays empty.
    const std::string& text() const { return text_; }
    void setText(std::string t);
    void setEmptyText(std::string t) { set("emptyText", std::move(t)); }
    // Turns what is typed into upper case.
    void setUpperCase(bool on) { set("upper", on); }
    // Shows a mark for every character; the text never goes back to the browser.
    void setPasswordChar(bool on);
    void setNumericKeyboard(bool on) { set("numeric", on); }
    // Counted in characters, not bytes; 0 means no limit.
    void setMaxLength(int n) { set("maxLength", n); }
    void setReadOnly(bool on) { set("readOnly", on); }
    bool readOnly() const { return props_.value("readOnly", false); }
    void onChange(std::function<void()> h) { on("change", std::move(h)); }
    void onExit(std::function<void()> h) { on("exit", std::move(h)); }

    // A read-only edit reports false here even when it is usable.
    bool userEditable() const override { return usable() && !readOnly(); }
    void acceptUserValue(const nlohmann::json& v) override;

  private:
    std::string normalized(std::string t) const;
    std::string text_;
    bool password_ = false;
};

class Memo : public Edit {
  public:
    // An Edit whose kind is "memo"; all of its behaviour is Edit's.
    Memo(Container& parent, std::string name) : Edit(parent, std::move(name), "memo") {}
};

class Picture : public Control {
  public:
    Picture(Container& parent, std::string name, std::string src = {});
    void setSource(std::string src) { set("src", std::move(src)); }
    void setStretch(bool on) { set("stretch", on); }
    void setCenter(bool on) { set("center", on); }
};

class ChoiceList : public Control {
  public:
    ChoiceList(Container& parent, std::string name, std::vector<std::string> items = {});
    void setItems(std::vector<std::string> items);
    const std::vector<std::string>& items() const { return items_; }
    int itemIndex() const { return index_; }
    void setItemIndex(int i);
    // After any setter index_ is -1 or within items_, so the subscript is in range; -1 gives empty
    // text.
    std::string text() const { return index_ >= 0 ? items_[index_] : std::string(); }
    void onSelect(std::function<void()> h) { on("select", std::move(h)); }

    bool userEditable() const override { return usable(); }
    void acceptUserValue(const nlohmann::json& v) override;

  private:
    std::vector<std::string> items_;
    // -1 means no item is chosen.
    int index_ = -1;
};

class TabPage : public Container {
  public:
    TabPage(Container& tabs, std::string name, std::string caption);
};

class TabPanel : public Container {
  public:
    TabPanel(Container& parent, std::string name);
    std::string activePage() const { return props_.value("active", ""); }
    // Takes the page's name as is, without the visibility check that acceptUserValue applies.
    void setActivePage(const TabPage& page) { set("active", page.name()); }
    void onTab(std::function<void()> h) { on("tab", std::move(h)); }
    // The browser reports the page the user chose.
    bool userEditable() const override { return usable(); }
    void acceptUserValue(const nlohmann::json& v) override;
};

}  // namespace ui
