#pragma once
// Gamepads through SDL's game controller API, hot-plugged: a pad joins when
// SDL reports it (those connected at start included) and leaves when it is
// unplugged, letting go of what it held. Buttons reach the game by the
// names of vl::Input::kPadButtons, merged over every pad (a button is down
// while any pad holds it); the left stick also acts as four buttons
// ("STICKLEFT" ...) past a dead zone, with hysteresis so a stick resting
// near the edge does not chatter.
#include <SDL.h>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace vlapp {

class Gamepads {
public:
    // A button went down (true) or up (false) for the game as a whole.
    using Sink = std::function<void(const std::string& button, bool down)>;

    Gamepads() = default;
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Starts SDL's controller subsystem; false with the reason when it cannot.
    bool open(std::string& error);
    // Handles a controller event (others are ignored); true when it was one.
    // `log` hears of pads joining and leaving.
    bool handle(const SDL_Event& ev, const Sink& sink,
                const std::function<void(const std::string&)>& log);
    // Focus lost: the game has let go of everything; forget what was held.
    void forget();
    std::size_t connected() const { return pads_.size(); }

    // Stick directions: on past kPress of the axis's range, off below kLetGo.
    static constexpr float kPress = 0.5f;
    static constexpr float kLetGo = 0.35f;

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        std::set<std::string> held;
    };
    void set(Pad& pad, const std::string& button, bool down, const Sink& sink);
    bool open_ = false;
    std::map<SDL_JoystickID, Pad> pads_;
    std::map<std::string, int> holders_;  // button -> pads holding it
};

}  // namespace vlapp
