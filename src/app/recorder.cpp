/*
 * Turns live input into script lines, one flushed line per event. Keys and buttons are tracked in
 * sets and touch panels by pointer id, so cancel() can write the matching releases. Taps take a
 * detour: the observer set by watch() stores the fired button's path, and pointerUp() writes it
 * with the lift's time.
 */
#include "app/recorder.hpp"

#include <fstream>

namespace vlapp {

InputRecorder::InputRecorder(std::ostream& out) : out_(&out) {}

bool InputRecorder::open(const std::string& file, std::string& error) {
    auto f = std::make_unique<std::ofstream>(file, std::ios::binary | std::ios::trunc);
    // Members change only after the file opens, so a failed call leaves any earlier output in
    // place.
    if (!*f) {
        error = "cannot write the recording " + file;
        return false;
    }
    *f << "# recorded by vorlanth " << VORLANTH_VERSION << "\n";
    file_ = std::move(f);
    out_ = file_.get();
    return true;
}

void InputRecorder::write(double t, EventKind kind, const std::string& target) {
    if (!out_) return;
    InputEvent e;
    e.seconds = t;
    e.kind = kind;
    e.target = target;
    *out_ << formatEvent(e) << "\n";
    out_->flush();  // a crash keeps what was played
}

void InputRecorder::key(double t, bool down, const std::string& key) {
    // A set holds a repeated key once: two downs write two lines, but cancel() then writes one
    // key-up.
    if (down)
        keys_.insert(key);
    else
        keys_.erase(key);
    write(t, down ? EventKind::KeyDown : EventKind::KeyUp, key);
}

void InputRecorder::button(double t, bool down, const std::string& button) {
    if (down)
        buttons_.insert(button);
    else
        buttons_.erase(button);
    write(t, down ? EventKind::PadDown : EventKind::PadUp, button);
}

void InputRecorder::watch(vl::UI& ui) {
    // The callback captures this, so the recorder must stay at its address until unwatch().
    ui.setClickObserver([this](int id, vl::Entity& button) { fired_[id] = button.path(); });
}

void InputRecorder::unwatch(vl::UI& ui) { ui.setClickObserver({}); }

void InputRecorder::pointerDown(double t, int id, vl::vec2 pos, const vl::UI& ui) {
    if (!out_) return;
    vl::Entity* h = vl::UI::handlerOf(ui.hit(pos));
    // An entity with both components counts as a button, so it gets a tap and no hold.
    if (!h || h->getComponent<vl::Button>() || !h->getComponent<vl::TouchPanel>()) return;
    write(t, EventKind::Hold, h->path());
    panels_[id] = h->path();
}

void InputRecorder::pointerUp(double t, int id) {
    if (auto it = fired_.find(id); it != fired_.end()) {
        write(t, EventKind::Tap, it->second);
        fired_.erase(it);
    }
    if (auto it = panels_.find(id); it != panels_.end()) {
        write(t, EventKind::Release, it->second);
        panels_.erase(it);
    }
}

void InputRecorder::cancel(double t) {
    for (const auto& k : keys_) write(t, EventKind::KeyUp, k);
    keys_.clear();
    for (const auto& b : buttons_) write(t, EventKind::PadUp, b);
    buttons_.clear();
    for (const auto& [id, path] : panels_) write(t, EventKind::Release, path);
    panels_.clear();
    // Clicks not yet written are dropped, so they produce no tap.
    fired_.clear();
}

}  // namespace vlapp
