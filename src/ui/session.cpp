/*
 * Runs one browser session. handle() either replays the last answer, resyncs, answers the front
 * message box, or fires one control event through guarded(), which turns uncaught errors into
 * message boxes and then discards screens closed meanwhile. answer() compares version numbers with
 * those last sent, and emits whole screens for new or changed ones and per-control patches for the
 * rest. screens_ owns the screens by type; stack_ and closing_ hold the open ones and the closed
 * ones.
 */
#include "ui/session.h"

#include <algorithm>
#include <cstdio>

#include "ui/dataset_view.h"
#include "ui/log.h"
#include "ui/random_token.h"
#include "ui/screen.h"

namespace ui {

namespace {

std::string hex64(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string pictureType(const std::string& b) {
    auto starts = [&](std::string_view magic) { return b.compare(0, magic.size(), magic) == 0; };
    // Picks the content type from the file's leading signature bytes; unrecognised data is served
    // as octet-stream.
    if (starts("\x89PNG")) return "image/png";
    if (starts("\xFF\xD8\xFF")) return "image/jpeg";
    if (starts("GIF8")) return "image/gif";
    if (starts("BM")) return "image/bmp";
    if (starts("RIFF") && b.size() > 12 && b.compare(8, 4, "WEBP") == 0) return "image/webp";
    return "application/octet-stream";
}

// Names from a request, cut short and without control characters, fit for the log.
std::string printable(std::string_view s) {
    std::string out;
    // Keeps the first 120 bytes and turns bytes below space into '?', so a request cannot break a
    // log line.
    for (char c : s.substr(0, 120)) out += static_cast<unsigned char>(c) < ' ' ? '?' : c;
    return out;
}

// The reference points into request, so it is valid only while the request lives. An absent or
// non-string key is refused with 400.
const std::string& text(const nlohmann::json& request, const char* key) {
    auto it = request.find(key);
    if (it == request.end() || !it->is_string())
        throw BadRequest(400, std::string("missing \"") + key + "\"");
    return it->get_ref<const std::string&>();
}

}  // namespace

Session::Session(std::string title) : title_(std::move(title)) { publicId_ = randomHex(8); }

Session::~Session() {
    // Screens go before the rest of the session they point into.
    stack_.clear();
    closing_.clear();
    screens_.clear();
}

void Session::adopt(std::type_index type, std::unique_ptr<Screen> s) {
    screens_[type] = std::move(s);
}

void Session::show(Screen& s) {
    // Showing an open screen only reorders the stack; onShow runs only when the screen enters it.
    auto it = std::find(stack_.begin(), stack_.end(), &s);
    if (it != stack_.end()) {
        // Already open: it comes to the top.
        stack_.erase(it);
        stack_.push_back(&s);
        return;
    }
    stack_.push_back(&s);
    s.runShow();
}

// Behaves exactly as show(): the stack keeps no modal mark.
void Session::showModal(Screen& s) { show(s); }

void Session::close(Screen& s) {
    auto it = std::find(stack_.begin(), stack_.end(), &s);
    if (it == stack_.end()) return;
    stack_.erase(it);
    for (auto entry = screens_.begin(); entry != screens_.end(); ++entry) {
        if (entry->second.get() == &s) {
            // Ownership moves to closing_, so a handler that closes its own screen keeps running
            // on a live object. guarded() destroys the screen afterwards, and the next screen<T>()
            // builds a new one.
            closing_.push_back(std::move(entry->second));
            screens_.erase(entry);
            break;
        }
    }
}

bool Session::isOpen(const Screen& s) const {
    return std::find(stack_.begin(), stack_.end(), &s) != stack_.end();
}

void Session::showMessage(std::string text, std::function<void()> onOk) {
    Box box{nextBoxId_++, false, std::move(text), std::move(onOk), {}, {}};
    // A box raised inside a screen's handler keeps that screen's alive token, so answering it
    // after the screen is discarded runs nothing.
    if (running_) box.screenAlive = running_->aliveToken();
    boxes_.push_back(std::move(box));
}

void Session::confirm(std::string text, std::function<void(bool yes)> onAnswer) {
    Box box{nextBoxId_++, true, std::move(text), {}, std::move(onAnswer), {}};
    if (running_) box.screenAlive = running_->aliveToken();
    boxes_.push_back(std::move(box));
}

void Session::setFocus(Control& c) { focus_ = {c.screen().name(), c.name()}; }

std::string Session::publishPicture(std::string bytes) {
    // Same picture, same key: the browser's cache serves it again.
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    // The key is 16 hex digits of a 64-bit hash of the bytes, plus the low 8 hex digits of the
    // length: a 300-byte picture ends in 0000012c.
    std::string key = hex64(h) + hex64(bytes.size()).substr(8);
    if (!pictures_.count(key)) {
        std::string type = pictureType(bytes);
        pictures_.emplace(key, PictureData{std::move(type), std::move(bytes)});
    }
    return "/pictures/" + publicId_ + "/" + key;
}

std::optional<PictureData> Session::picture(std::string_view key) const {
    auto it = pictures_.find(key);
    if (it == pictures_.end()) return std::nullopt;
    return it->second;
}

// An error that a handler does not catch ends that handler; the user sees it and the
// session goes on.
template <typename F>
void Session::guarded(Screen* screen, F&& f) {
    running_ = screen;
    try {
        f();
    } catch (const std::exception& e) {
        showMessage(e.what());
    }
    running_ = nullptr;
    discardClosed();
}

std::string Session::start() {
    guarded(nullptr, [&] { onStart(); });
    // The first answer carries seq 0 and leaves lastSeq_ at 0, so the browser's first request must
    // carry seq 1.
    return answer(0);
}

std::string Session::handle(const nlohmann::json& request) {
    if (!request.is_object()) throw BadRequest(400, "a request is a JSON object");
    auto seqIt = request.find("seq");
    if (seqIt == request.end() || !seqIt->is_number_integer())
        throw BadRequest(400, "missing \"seq\"");
    std::int64_t seq = seqIt->get<std::int64_t>();
    if (seq == lastSeq_ && seq > 0) {
        // The browser did not get our answer: the same answer again, nothing run twice.
        if (lastRefusal_) throw *lastRefusal_;
        return lastAnswer_;
    }
    bool resync = request.value("resync", false);
    // With lastSeq_ 4, seq 5 runs and seq 6 gets 409. A resync accepts any higher number, so a
    // reloaded page can catch up.
    if (resync ? seq <= lastSeq_ : seq != lastSeq_ + 1)
        throw BadRequest(409, "request out of order");

    // The number is consumed before running, so a refused request is replayed as the same refusal,
    // and the browser must move on to the next number.
    lastSeq_ = seq;
    lastRefusal_.reset();
    lastAnswer_.clear();
    try {
        // Forgetting what was sent makes the next answer describe every open screen in full.
        if (resync)
            sentScreens_.clear();
        else if (request.contains("box"))
            answerBox(request);
        else
            runEvent(request);
    } catch (const BadRequest& refusal) {
        // A hidden button pressed by a hand-made request ends up here too: leave a trace.
        logLine("session " + publicId_ + " refused a request (" + std::to_string(refusal.status()) +
                "): " + printable(refusal.what()));
        lastRefusal_ = refusal;
        throw;
    }
    lastAnswer_ = answer(seq);
    return lastAnswer_;
}

void Session::runEvent(const nlohmann::json& request) {
    const std::string& screenName = text(request, "screen");
    const std::string& controlName = text(request, "control");
    const std::string& event = text(request, "event");
    if (stack_.empty() || stack_.back()->name() != screenName)
        throw BadRequest(409, "screen " + screenName + " is not the one on top");
    Screen& screen = *stack_.back();
    if (controlName.empty() && event == "close") {
        if (!screen.closeIcon()) throw BadRequest(403, screenName + " has no close icon");
        guarded(&screen, [&] { screen.close(); });
        return;
    }
    Control* control = screen.find(controlName);
    if (!control) throw BadRequest(404, "no control " + controlName + " on " + screenName);
    if (!control->handles(event)) throw BadRequest(400, controlName + " has no event " + event);
    if (!control->usable()) throw BadRequest(403, controlName + " is hidden or disabled");

    // What the user typed and chose, for the controls the user can change.
    auto values = request.find("values");
    // Typed values are applied before the event fires, so the handler sees them. Unknown names and
    // controls the user cannot edit are skipped, and tabs change only through their own tab event.
    if (values != request.end() && values->is_object()) {
        for (const auto& [name, value] : values->items()) {
            Control* c = screen.find(name);
            if (c && c->userEditable() && c->kind() != "tabs") c->acceptUserValue(value);
        }
    }
    if (event == "tab") {
        if (request.contains("value")) control->acceptUserValue(request["value"]);
    }
    if (request.contains("row")) {
        const auto& row = request["row"];
        std::string rowsVersion = request.value("rowsVersion", "");
        if (!row.is_number_integer()) throw BadRequest(400, "a row is a number");
        auto* view = dynamic_cast<DatasetView*>(control);
        // A row event needs a DatasetView that accepts the row under the rowsVersion the browser
        // saw. Values applied above stay even when the row is refused.
        bool honoured = view && view->touch(row.get<int>(), rowsVersion);
        // Rows changed under the finger: the browser gets the new rows, nothing runs.
        if (!honoured) return;
    }
    guarded(&screen, [&] { control->fire(event); });
}

void Session::answerBox(const nlohmann::json& request) {
    auto id = request["box"];
    if (!id.is_number_integer()) throw BadRequest(400, "a box is a number");
    // Boxes are answered strictly in the order they were raised: only the front one is accepted.
    if (boxes_.empty() || boxes_.front().id != id.get<int>())
        throw BadRequest(409, "that box is not the one shown");
    const std::string& answer = text(request, "answer");
    bool valid = boxes_.front().confirm ? (answer == "yes" || answer == "no") : answer == "ok";
    if (!valid) throw BadRequest(400, "a box is answered with ok, yes or no");
    // The box leaves the queue before its callback, so a callback may raise new boxes, which queue
    // behind the others.
    Box box = std::move(boxes_.front());
    boxes_.erase(boxes_.begin());
    if (box.screenAlive && box.screenAlive->expired()) return;
    Screen* owner = nullptr;
    // Finding the owning screen again restores running_, so boxes raised by the callback stay tied
    // to it. A box raised outside any screen runs without an owner.
    if (box.screenAlive)
        for (const auto& [type, s] : screens_)
            if (s->aliveToken().lock() == box.screenAlive->lock()) owner = s.get();
    guarded(owner, [&] {
        if (box.confirm && box.onAnswer) box.onAnswer(answer == "yes");
        if (!box.confirm && box.onOk) box.onOk();
    });
}

void Session::discardClosed() {
    // A screen of the same name built later is then sent in full. Clearing closing_ destroys the
    // screens and expires their alive tokens.
    for (const auto& s : closing_)
        sentScreens_.erase(std::remove(sentScreens_.begin(), sentScreens_.end(), s->name()),
                           sentScreens_.end());
    closing_.clear();
}

std::string Session::answer(std::int64_t seq) {
    nlohmann::json screens = nlohmann::json::array();
    nlohmann::json patches = nlohmann::json::array();
    for (const auto& [type, s] : screens_) {
        bool sent =
            std::find(sentScreens_.begin(), sentScreens_.end(), s->name()) != sentScreens_.end();
        // Screens created but never shown are skipped.
        if (!sent && !isOpen(*s)) continue;
        // Refresh runs before the comparison, so versions it bumps count in this answer.
        s->forEach([](Control& c) { c.refresh(); });
        // With sentVersion_ 10, a retitled screen at version 11 is described whole; otherwise only
        // controls above 10 are patched.
        if (!sent || s->ownVersion() > sentVersion_) {
            screens.push_back(s->describe());
            if (!sent) sentScreens_.push_back(s->name());
            continue;
        }
        s->forEach([&](Control& c) {
            // The screen's own changes travel only in a full description.
            if (&c != s.get() && c.version() > sentVersion_)
                patches.push_back(
                    {{"screen", s->name()}, {"name", c.name()}, {"props", c.props()}});
        });
    }
    sentVersion_ = versionCounter_;

    nlohmann::json stack = nlohmann::json::array();
    for (const Screen* s : stack_) stack.push_back(s->name());
    nlohmann::json messages = nlohmann::json::array();
    for (const Box& b : boxes_)
        messages.push_back(
            {{"id", b.id}, {"kind", b.confirm ? "confirm" : "info"}, {"text", b.text}});
    nlohmann::json out = nlohmann::json::object();
    out["seq"] = seq;
    out["title"] = title_;
    out["stack"] = std::move(stack);
    out["screens"] = std::move(screens);
    out["patches"] = std::move(patches);
    out["messages"] = std::move(messages);
    if (focus_) {
        out["focus"] = {{"screen", focus_->first}, {"control", focus_->second}};
        focus_.reset();
    }
    // Whatever a store database holds, the answer must go out.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace ui
