#pragma once
// Keyboard and gamepad control of the user interface: a focus that rests on
// one button (or interactable slider) at a time, moved by the arrow keys and
// the d-pad, pressed by Enter, Space or the pad's A; "back" (Escape, the
// phone's back key, the pad's B) presses the reachable button marked
// `cancel`. On a slider, left and right step its value by a tenth; up and
// down move on.
//
// Which buttons the focus may rest on is read from the screen itself: an
// active, interactable, navigable Button that a pointer at its centre would
// reach. So an open panel whose backdrop covers the screen leaves only its
// own buttons in play, with no list of panels anywhere. When the focused
// button goes (its panel closes, another opens over it) the focus moves to
// the reachable button marked `focusFirst` (the last drawn, so a panel's
// over its screen's), else the first reachable one in draw order.
//
// The focus shows only while keys or pads are in use: any key or button
// turns it on, a pointer press (mouse, touch) turns it off, so touch play
// never sees it. Commands run at the start of a frame, before its ticks.
// A command that found something to do is marked handled for that frame
// (handled()), so a game that gives the same key a meaning of its own
// (Escape pausing a level) does not also act on it.
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/ui.hpp"

namespace vl {

class Focus : public Subsystem {
public:
    enum class Command { Up, Down, Left, Right, Press, Back };

    explicit Focus(Engine& engine) : engine_(engine) {}

    // The button the focus rests on while it shows, else null.
    Entity* focused() const;
    bool showing() const { return navigating_ && focused_; }
    bool handled(Command c) const { return (handled_ & bit(c)) != 0; }
    // Which inputs give a command this frame (keys and pad buttons).
    static bool commanded(const Input& in, Command c);
    // The buttons the focus may rest on now, in draw order.
    std::vector<Entity*> candidates() const;
    void candidates(std::vector<Entity*>& out) const;  // into `out`, reusing its storage

    void beginFrame(Engine&) override;
    void endFrame(Engine&) override { handled_ = 0; }
    void sceneUnloading(Engine&) override { focused_.reset(); }
    void dumpState(json& j) const override;

private:
    static unsigned bit(Command c) { return 1u << static_cast<unsigned>(c); }
    // Draw-ordered pointer takers of every canvas, with their rects.
    struct Taker {
        Entity* entity;
        Rect rect, clip;
    };
    void collect(std::vector<Taker>& out) const;
    static bool reachable(const std::vector<Taker>& takers, const Entity& button, const Rect& r);
    static Entity* lastCancel(const std::vector<Entity*>& list);
    Entity* pickDefault(const std::vector<Entity*>& list) const;
    Entity* neighbour(const std::vector<Entity*>& list, Entity& from, Command dir) const;

    Engine& engine_;
    Ref<Entity> focused_;
    bool navigating_ = false;
    std::uint64_t pointerDowns_ = 0;
    unsigned handled_ = 0;
    // Reused each frame, so steady navigation asks the heap for nothing.
    mutable std::vector<Taker> takers_;
    mutable std::vector<Canvas*> canvases_;
    std::vector<Entity*> list_;
};

}  // namespace vl
