#pragma once
// One browser tab's session: its screens, their stack, the open message boxes, the focus
// request, and the exactly-once bookkeeping of its requests. The application's session
// module derives from it.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "ui/errors.h"

namespace ui {

class Screen;
class Control;

struct PictureData {
    std::string contentType;
    std::string bytes;
};

class Session {
  public:
    explicit Session(std::string title);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- for the application ---

    // The session's screen of type T, created (hidden) on first use.
    template <typename T>
    T& screen() {
        auto it = screens_.find(std::type_index(typeid(T)));
        if (it != screens_.end()) return static_cast<T&>(*it->second);
        auto created = std::make_unique<T>(*this);
        T& ref = *created;
        adopt(std::type_index(typeid(T)), std::move(created));
        return ref;
    }
    template <typename T>
    bool hasScreen() const {
        return screens_.count(std::type_index(typeid(T))) != 0;
    }

    void show(Screen& s);
    void showModal(Screen& s);
    // Off the stack now; discarded at the end of the event.
    void close(Screen& s);
    bool isOpen(const Screen& s) const;

    void showMessage(std::string text, std::function<void()> onOk = {});
    void confirm(std::string text, std::function<void(bool yes)> onAnswer);
    void setFocus(Control& c);

    const std::string& title() const { return title_; }

    // Pictures shown by lists: published under a key the browser fetches them by.
    std::string publishPicture(std::string bytes);

    // --- for the HTTP layer (always called one at a time per session) ---

    // An opaque id that names the session in picture URLs; not the secret token.
    const std::string& publicId() const { return publicId_; }
    // The first page (the full state, serialized), after the start pause.
    std::string start();
    // An event, a box answer or a resync, answered with what changed (serialized JSON).
    // Throws BadRequest for a request it refuses.
    std::string handle(const nlohmann::json& request);
    std::optional<PictureData> picture(std::string_view key) const;
    // The session has been idle past its time-out: how much longer to keep it (0: end it).
    virtual std::chrono::milliseconds onIdleTimeout() { return std::chrono::milliseconds(0); }

    // --- for controls ---
    std::uint64_t nextVersion() { return ++versionCounter_; }

  protected:
    // Runs once, after the start pause: show the first screen.
    virtual void onStart() = 0;

  private:
    struct Box {
        int id;
        bool confirm;
        std::string text;
        std::function<void()> onOk;
        std::function<void(bool)> onAnswer;
        // The box of a screen that was discarded meanwhile answers into nothing.
        std::optional<std::weak_ptr<bool>> screenAlive;
    };

    void adopt(std::type_index type, std::unique_ptr<Screen> s);
    void runEvent(const nlohmann::json& request);
    void answerBox(const nlohmann::json& request);
    template <typename F>
    void guarded(Screen* screen, F&& f);
    void discardClosed();
    std::string answer(std::int64_t seq);

    std::string title_;
    std::string publicId_;
    std::map<std::type_index, std::unique_ptr<Screen>> screens_;
    std::vector<Screen*> stack_;
    std::vector<std::unique_ptr<Screen>> closing_;
    std::vector<Box> boxes_;
    int nextBoxId_ = 1;
    std::optional<std::pair<std::string, std::string>> focus_;
    Screen* running_ = nullptr;  // screen whose handler runs now, for confirmations
    std::uint64_t versionCounter_ = 0;
    std::uint64_t sentVersion_ = 0;
    std::vector<std::string> sentScreens_;  // screens the browser has, in their current form
    std::int64_t lastSeq_ = 0;
    std::string lastAnswer_;
    std::optional<BadRequest> lastRefusal_;
    std::map<std::string, PictureData, std::less<>> pictures_;
};

}  // namespace ui
