/*
 * Implements the controls' constructors and setters, each of which records state as properties
 * through set. It also implements the acceptUserValue overrides that take a value reported by the
 * browser. Those overrides check the value's JSON type and range, silently ignore anything that
 * does not fit, and write props_ directly rather than through set.
 */
#include "ui/widgets.h"

#include <cctype>

namespace ui {

namespace {

// Upper case for the letters a store's keyboard types, accented Portuguese ones included.
std::string upperCase(std::string s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        // ASCII bytes go through toupper. A 0xC3 lead byte is copied together with its following
        // byte, adjusted as noted below. Any other byte is copied unchanged, so a lone 0xC3 at the
        // end passes through.
        if (c < 0x80) {
            out += static_cast<char>(std::toupper(c));
        } else if (c == 0xC3 && i + 1 < s.size()) {
            auto n = static_cast<unsigned char>(s[++i]);
            // à..þ (except ÷) map to À..Þ by clearing 0x20.
            if (n >= 0xA0 && n <= 0xBE && n != 0xB7) n = static_cast<unsigned char>(n - 0x20);
            out += static_cast<char>(c);
            out += static_cast<char>(n);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Cuts at a character boundary so no half character is kept.
std::string cutToChars(const std::string& s, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Counts only bytes that start a character, skipping 10xxxxxx continuation bytes, and cuts
        // before the start of character maxChars+1. Example: for bytes C3 81 42 with maxChars 1,
        // the first character is counted at i=0 and the first two bytes are returned at i=2.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

}  // namespace

Label::Label(Container& parent, std::string name, std::string caption)
    : Control(parent, std::move(name), "label") {
    setCaption(std::move(caption));
}

Button::Button(Container& parent, std::string name, std::string caption, Kind kind)
    : Control(parent, std::move(name), "button") {
    setCaption(std::move(caption));
    set("buttonKind", kind == Kind::Action ? "action" : "normal");
}

Edit::Edit(Container& parent, std::string name, std::string kind)
    : Control(parent, std::move(name), std::move(kind)) {
    set("text", "");
}

std::string Edit::normalized(std::string t) const {
    // Upper case is applied first, then the cut; maxLength counts characters, and 0 or less leaves
    // the length alone.
    if (props_.value("upper", false)) t = upperCase(std::move(t));
    int max = props_.value("maxLength", 0);
    if (max > 0) t = cutToChars(t, static_cast<std::size_t>(max));
    return t;
}

void Edit::setText(std::string t) {
    // Stored as given, without normalized. A password edit sends empty text, so text_ stays only
    // on the server.
    text_ = std::move(t);
    set("text", password_ ? std::string() : text_);
}

void Edit::setPasswordChar(bool on) {
    // Resends the text, so switching on blanks it in the browser and switching off shows text_
    // again.
    password_ = on;
    set("password", on);
    set("text", password_ ? std::string() : text_);
}

void Edit::acceptUserValue(const nlohmann::json& v) {
    if (!v.is_string()) return;
    // For a password edit the props_ text stays empty, so the typed value lives only in text_.
    text_ = normalized(v.get<std::string>());
    // The browser shows what was typed; only a different text from a handler goes back.
    if (!password_) props_["text"] = text_;
}

Picture::Picture(Container& parent, std::string name, std::string src)
    : Control(parent, std::move(name), "picture") {
    if (!src.empty()) setSource(std::move(src));
}

ChoiceList::ChoiceList(Container& parent, std::string name, std::vector<std::string> items)
    : Control(parent, std::move(name), "choice") {
    setItems(std::move(items));
}

void ChoiceList::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    set("items", items_);
    setItemIndex(-1);
}

void ChoiceList::setItemIndex(int i) {
    // An out-of-range index becomes -1: with 3 items, setItemIndex(5) leaves nothing selected.
    index_ = (i >= 0 && i < static_cast<int>(items_.size())) ? i : -1;
    set("index", index_);
}

void ChoiceList::acceptUserValue(const nlohmann::json& v) {
    if (!v.is_number_integer()) return;
    int i = v.get<int>();
    // -1 (nothing chosen) is accepted. An out-of-range index is ignored and the current one kept,
    // unlike setItemIndex.
    if (i < -1 || i >= static_cast<int>(items_.size())) return;
    index_ = i;
    props_["index"] = i;
}

TabPage::TabPage(Container& tabs, std::string name, std::string caption)
    : Container(tabs, std::move(name), "page") {
    set("caption", std::move(caption));
}

TabPanel::TabPanel(Container& parent, std::string name)
    : Container(parent, std::move(name), "tabs") {
    on("tab", [] {});  // the server keeps track of the page the user chose
}

void TabPanel::acceptUserValue(const nlohmann::json& v) {
    if (!v.is_string()) return;
    std::string page = v.get<std::string>();
    // Only the name of a visible child page is taken; an unknown or hidden page leaves the active
    // page unchanged.
    for (const Control* c : children())
        if (c->name() == page && c->visible()) props_["active"] = page;
}

}  // namespace ui
