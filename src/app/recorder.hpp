#pragma once
// --record: writes what the player does as an input script that replays it.
// Keys become key-down/key-up; a press on a touch panel becomes hold (at the
// press) and release (at the lift); a press on a button becomes a tap at the
// lift, written only when the lift is over the same button (as the button
// fires only then). Presses on anything else (sliders, scrolling) are not
// written. Times are the game time of the frame the input applied in
// (timeAfterStep of that frame), so a replay at the same frame times applies
// each event before the same frame.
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
    // Call before UI::pointerDown and after UI::pointerUp.
    void pointerDown(double t, int id, vl::vec2 pos, const vl::UI& ui);
    void pointerUp(double t, int id, vl::vec2 pos, const vl::UI& ui);
    // Focus lost: keys still down and panels still held are released.
    void cancel(double t);

private:
    void write(double t, EventKind kind, const std::string& target);
    struct Target {
        std::string path;
        bool button = false;
    };
    std::unique_ptr<std::ostream> file_;
    std::ostream* out_ = nullptr;
    std::map<int, Target> pointers_;
    std::set<std::string> keys_;
};

}  // namespace vlapp
