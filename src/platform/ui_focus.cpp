/*
 * Lets keys and gamepad buttons steer a focus over the buttons and sliders that a pointer could
 * reach. Each frame beginFrame() first lets a new pointer press end navigation, then gathers the
 * candidates, repairs a stale focus and applies the directions, Back and Press in that order.
 * Candidates come from a fresh walk of the canvases in draw order, and the picks of a cancel or
 * default button rely on that order. Commands that were acted on are marked in handled_.
 */
#include "platform/ui_focus.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl {

namespace {

bool anyDown(const Input& in, std::initializer_list<const char*> keys,
             std::initializer_list<const char*> buttons) {
    for (const char* k : keys)
        if (in.getKeyDown(k)) return true;
    for (const char* b : buttons)
        if (in.getButtonDown(b)) return true;
    return false;
}

// A Button decides alone when there is one: an entity with a disabled Button cannot take the focus
// even if it also has a usable Slider.
bool canRest(const Entity& e) {
    if (!e.activeInHierarchy() || e.pendingDestroy()) return false;
    if (const Button* b = e.getComponent<Button>())
        return b->enabled() && b->interactable && b->navigable;
    const Slider* s = e.getComponent<Slider>();
    return s && s->enabled() && s->interactable;
}

bool marked(const Entity& e, bool Button::*flag) {
    const Button* b = e.getComponent<Button>();
    return b && b->*flag;
}

}  // namespace

bool Focus::commanded(const Input& in, Command c) {
    switch (c) {
        case Command::Up:
            return anyDown(in, {"UP"}, {"DPUP", "STICKUP"});
        case Command::Down:
            return anyDown(in, {"DOWN"}, {"DPDOWN", "STICKDOWN"});
        case Command::Left:
            return anyDown(in, {"LEFT"}, {"DPLEFT", "STICKLEFT"});
        case Command::Right:
            return anyDown(in, {"RIGHT"}, {"DPRIGHT", "STICKRIGHT"});
        case Command::Press:
            return anyDown(in, {"RETURN", "KEYPAD_ENTER", "SPACE"}, {"A"});
        case Command::Back:
            return anyDown(in, {"ESCAPE", "AC_BACK"}, {"B"});
    }
    return false;
}

// Fills `out` back to front: canvases come in draw order and visit() goes parents first.
// reachable() depends on this. The entries hold raw entity pointers, so use them before anything
// can destroy entities.
void Focus::collect(std::vector<Taker>& out) const {
    out.clear();
    UI* ui = engine_.subsystem<UI>();
    if (!ui) return;
    ui->layout();  // a panel opened since the last frame's layout counts at once
    ui->canvases(canvases_);
    // One pointer captured: std::function keeps it without a heap allocation.
    std::vector<Taker>* list = &out;
    for (const Canvas* c : canvases_)
        ui->visit(*c, [list](Entity& e, const Rect& rect, const Rect& clip) {
            if (UI::takesPointers(e)) list->push_back(Taker{&e, rect, clip});
        });
}

// Only the topmost taker under the centre of `r` decides. An image inside the button resolves to
// the button through handlerOf(), while a panel drawn over it resolves to something else and
// blocks it. A button whose centre is scrolled out of its clip rect is not reachable either.
bool Focus::reachable(const std::vector<Taker>& takers, const Entity& button, const Rect& r) {
    const vec2 at = r.center();
    // The last one drawn under the point is on top.
    for (auto it = takers.rbegin(); it != takers.rend(); ++it)
        if (it->rect.contains(at) && it->clip.contains(at))
            return UI::handlerOf(it->entity) == &button;
    return false;
}

std::vector<Entity*> Focus::candidates() const {
    std::vector<Entity*> out;
    candidates(out);
    return out;
}

void Focus::candidates(std::vector<Entity*>& out) const {
    collect(takers_);
    out.clear();
    for (const Taker& t : takers_)
        if (canRest(*t.entity) && reachable(takers_, *t.entity, t.rect)) out.push_back(t.entity);
}

Entity* Focus::lastCancel(const std::vector<Entity*>& list) {
    // The last drawn is the one on top (a panel over a screen).
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (marked(**it, &Button::cancel)) return *it;
    return nullptr;
}

// The topmost focusFirst button wins, else the first candidate drawn; null when the list is empty.
Entity* Focus::pickDefault(const std::vector<Entity*>& list) const {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (marked(**it, &Button::focusFirst)) return *it;
    return list.empty() ? nullptr : list.front();
}

Entity* Focus::neighbour(const std::vector<Entity*>& list, Entity& from, Command dir) const {
    const UI* ui = engine_.subsystem<UI>();
    if (!ui) return nullptr;
    const vec2 c = ui->rectOf(from).center();
    // Screen y grows downwards, so Up is negative.
    const vec2 d = dir == Command::Up     ? vec2(0, -1)
                   : dir == Command::Down ? vec2(0, 1)
                   : dir == Command::Left ? vec2(-1, 0)
                                          : vec2(1, 0);
    Entity* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (Entity* e : list) {
        if (e == &from) continue;
        const vec2 v = ui->rectOf(*e).center() - c;
        const float along = v.x * d.x + v.y * d.y;
        if (along <= 0.5f) continue;  // not that way
        // `d` has length one, so this is the distance sideways from the line of travel.
        const float across = std::abs(v.x * d.y - v.y * d.x);
        // Straight ahead wins over nearer but far off to the side.
        const float score = along + 2.0f * across;
        if (score < bestScore) {
            bestScore = score;
            best = e;
        }
    }
    return best;
}

// While a pointer has taken over this is null, but focused_ is kept, so the next key can resume at
// the same widget.
Entity* Focus::focused() const {
    Entity* e = navigating_ ? focused_.get() : nullptr;
    return e && e->activeInHierarchy() && !e->pendingDestroy() ? e : nullptr;
}

void Focus::beginFrame(Engine& engine) {
    const Input& in = engine.input;
    if (const UI* ui = engine.subsystem<UI>(); ui && ui->pointerDowns() != pointerDowns_) {
        pointerDowns_ = ui->pointerDowns();
        navigating_ = false;  // a finger or the mouse took over
    }
    // Read after the pointer check and before the key check, so the first key after a touch counts
    // as fresh.
    const bool wasNavigating = navigating_;
    if (in.anyKeyDown()) navigating_ = true;
    if (!navigating_) return;

    candidates(list_);
    const std::vector<Entity*>& list = list_;
    Entity* cur = focused_.get();
    // A focused widget that a new panel covers drops out of the candidates, and the focus then
    // moves to the default.
    const bool valid = cur && std::find(list.begin(), list.end(), cur) != list.end();
    if (!valid) {
        cur = pickDefault(list);
        focused_ = cur;
    }
    // The first key that shows the focus only shows it.
    const bool fresh = !wasNavigating || !valid;

    // `cur` carries over between directions, so Down and Right in one frame make two moves in a
    // row.
    for (Command dir : {Command::Up, Command::Down, Command::Left, Command::Right}) {
        if (!commanded(in, dir) || !cur) continue;
        Slider* slider = cur->getComponent<Slider>();
        if (slider && (dir == Command::Left || dir == Command::Right)) {
            if (!fresh) {
                // Onto the next whole tenth that way, so ten presses go from
                // one end to the other whatever the value was.
                const float tenths = slider->value * 10;
                // From 0.34, Right gives floor(3.401) + 1 = 4, so 0.4, and Left gives ceil(3.399)
                // - 1 = 3, so 0.3. The 1e-3 absorbs rounding: a stored 0.3 that reads as 2.9999
                // would otherwise step right to 0.3 again.
                const float next = dir == Command::Right ? std::floor(tenths + 1e-3f) + 1
                                                         : std::ceil(tenths - 1e-3f) - 1;
                slider->value = std::clamp(next / 10, 0.0f, 1.0f);
                slider->sync();
            }
            handled_ |= bit(dir);
            continue;
        }
        if (!fresh)
            if (Entity* next = neighbour(list, *cur, dir)) {
                cur = next;
                focused_ = cur;
            }
        // Marked even when the focus stayed put, either because the key was fresh or because
        // nothing lies that way.
        handled_ |= bit(dir);
    }
    // With no cancel button among the candidates, Back stays unmarked and Press can still run.
    if (commanded(in, Command::Back))
        if (Entity* c = lastCancel(list)) {
            handled_ |= bit(Command::Back);
            c->getComponent<Button>()->press();
            return;  // its handler may have changed the screen
        }
    if (commanded(in, Command::Press) && cur) {
        if (Button* b = cur->getComponent<Button>()) {
            handled_ |= bit(Command::Press);
            b->press();
        }
    }
}

void Focus::dumpState(json& j) const {
    const Entity* f = focused();
    j["focus"] = f ? json(f->path()) : json(nullptr);
}

VL_SUBSYSTEM(Focus)

}  // namespace vl
