#include "app/recorder.hpp"

#include <fstream>

namespace vlapp {

InputRecorder::InputRecorder(std::ostream& out) : out_(&out) {}

bool InputRecorder::open(const std::string& file, std::string& error) {
    auto f = std::make_unique<std::ofstream>(file, std::ios::binary | std::ios::trunc);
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
    if (down) keys_.insert(key);
    else keys_.erase(key);
    write(t, down ? EventKind::KeyDown : EventKind::KeyUp, key);
}

void InputRecorder::pointerDown(double t, int id, vl::vec2 pos, const vl::UI& ui) {
    if (!out_) return;
    vl::Entity* h = vl::UI::handlerOf(ui.hit(pos));
    if (!h) return;
    Target tg{h->path(), h->getComponent<vl::Button>() != nullptr};
    if (!tg.button && !h->getComponent<vl::TouchPanel>()) return;
    if (!tg.button) write(t, EventKind::Hold, tg.path);
    pointers_[id] = tg;
}

void InputRecorder::pointerUp(double t, int id, vl::vec2 pos, const vl::UI& ui) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    const Target tg = it->second;
    pointers_.erase(it);
    if (!tg.button) {
        write(t, EventKind::Release, tg.path);
        return;
    }
    vl::Entity* h = vl::UI::handlerOf(ui.hit(pos));
    if (h && h->path() == tg.path) write(t, EventKind::Tap, tg.path);
}

void InputRecorder::cancel(double t) {
    for (const auto& k : keys_) write(t, EventKind::KeyUp, k);
    keys_.clear();
    for (const auto& [id, tg] : pointers_)
        if (!tg.button) write(t, EventKind::Release, tg.path);
    pointers_.clear();
}

}  // namespace vlapp
