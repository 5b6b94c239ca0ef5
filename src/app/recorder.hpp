#pragma once
// --record: writes what the player does as an input script that replays it.
// Keys become key-down/key-up, gamepad buttons pad-down/pad-up; a press on a touch panel becomes
// hold (at the press) and release (at the lift); a button the UI fires at a lift becomes a tap at
// that lift (watch() the UI for that: the button's handlers may hide it, cover it or load another
// scene, so the recorder is told what fires as it fires rather than looking afterwards). Presses on
// anything else (sliders, scrolling) are not written. Times are the game time of the frame the
// input applied in (timeAfterStep of that frame), so a replay at the same frame times applies each
// event before the same frame.
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "app/input_script.hpp"
#include "platform/ui.hpp"

namespace vlapp {

class InputRecorder {
public:
    InputRecorder() = default;
    explicit InputRecorder(std::ostream& out);  // tests
    // Starts a recording file; false with the reason when it cannot be written.
    bool open(const std::string& file, std::string& error);
    bool on() const { return out_ != nullptr; }

    void key(double t, bool down, const std::string& key);
    // A gamepad button (vl::Input::kPadButtons) as pad-down / pad-up.
    void button(double t, bool down, const std::string& button);
    // Listens for the buttons `ui` fires; unwatch() before either goes away.
    void watch(vl::UI& ui);
    void unwatch(vl::UI& ui);
    // Call before UI::pointerDown and after UI::pointerUp.
    void pointerDown(double t, int id, vl::vec2 pos, const vl::UI& ui);
    void pointerUp(double t, int id);
    // Focus lost: keys still down and panels still held are released.
    void cancel(double t);

private:
    void write(double t, EventKind kind, const std::string& target);
    std::unique_ptr<std::ostream> file_;
    std::ostream* out_ = nullptr;
    std::map<int, std::string> panels_;  // pointer id -> the touch panel it holds
    std::map<int, std::string> fired_;   // pointer id -> the button its lift fired
    std::set<std::string> keys_;
    std::set<std::string> buttons_;
};

}  // namespace vlapp
