/*
 * Turns SDL's controller events into named presses and releases, merged over the connected pads.
 * handle() finds the event's pad and sends buttons and stick directions through set(), which keeps
 * the pad's own `held` set and the shared holder counts in step and calls the sink only when a
 * button changes for the game as a whole. open() comes first, as SDL reports pads only once its
 * controller subsystem runs.
 */
#include "app/gamepads.hpp"

#include <cctype>

namespace vlapp {

namespace {

// SDL's names are lower case: "leftshoulder" becomes LEFTSHOULDER. A button without a name gives
// an empty string, which set() ignores.
std::string buttonName(Uint8 b) {
    const char* n = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b));
    std::string s = n ? n : "";
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

Gamepads::~Gamepads() {
    for (auto& [id, pad] : pads_)
        if (pad.controller) SDL_GameControllerClose(pad.controller);
    // Only after a successful open(): SDL counts starts, and an unmatched stop could end one made
    // elsewhere.
    if (open_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Gamepads::open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        error = SDL_GetError();
        return false;
    }
    open_ = true;
    return true;
}

// With two pads holding the same button the count goes 0, 1, 2 and the sink hears one press; as
// they let go it goes 2, 1, 0 and the sink hears one release, at 0.
void Gamepads::set(Pad& pad, const std::string& button, bool down, const Sink& sink) {
    if (button.empty()) return;
    if (down) {
        if (!pad.held.insert(button).second) return;
        if (holders_[button]++ == 0) sink(button, true);
    } else {
        // A release with no recorded press, as can follow forget(), stops here; counted, it would
        // take the total below zero.
        if (pad.held.erase(button) == 0) return;
        if (--holders_[button] == 0) {
            holders_.erase(button);
            sink(button, false);
        }
    }
}

bool Gamepads::handle(const SDL_Event& ev, const Sink& sink,
                      const std::function<void(const std::string&)>& log) {
    switch (ev.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // In this event `which` is a device index, while the other events carry an instance
            // id, so the id is fetched from the opened pad to serve as the key.
            SDL_GameController* c = SDL_GameControllerOpen(ev.cdevice.which);
            if (!c) {
                log(std::string("gamepad: cannot open a pad: ") + SDL_GetError());
                return true;
            }
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            if (pads_.count(id)) {
                // Opening a pad again only raises SDL's reference count, so this close gives back
                // the second reference and the first stays open.
                SDL_GameControllerClose(c);  // the same pad reported twice
                return true;
            }
            pads_[id].controller = c;
            const char* name = SDL_GameControllerName(c);
            log(std::string("gamepad: connected ") + (name ? name : "(unnamed)"));
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(ev.cdevice.which);
            if (it == pads_.end()) return true;
            // A copy, because set() erases from the pad's own set while the loop runs.
            const std::set<std::string> held = it->second.held;
            for (const auto& b : held) set(it->second, b, false, sink);
            if (it->second.controller) SDL_GameControllerClose(it->second.controller);
            pads_.erase(it);
            log("gamepad: disconnected");
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            auto it = pads_.find(ev.cbutton.which);
            if (it != pads_.end())
                set(it->second, buttonName(ev.cbutton.button), ev.type == SDL_CONTROLLERBUTTONDOWN,
                    sink);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            auto it = pads_.find(ev.caxis.which);
            if (it == pads_.end()) return true;
            const bool x = ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX;
            const bool y = ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY;
            if (!x && !y) return true;
            const float v = static_cast<float>(ev.caxis.value) / 32767.0f;
            Pad& pad = it->second;
            // Called for both ends of an axis with opposite signs: at v = -0.8 the left button
            // sees 0.8 and goes down, while the right one sees -0.8 and goes up if it was held.
            auto stick = [&](const std::string& button, float along) {
                // Between the two limits the state stays as it is: a stick read at 0.6, 0.4 and
                // 0.3 is pressed at the first, still held at the second and let go at the third.
                const bool on = pad.held.count(button) > 0;
                if (!on && along >= kPress) set(pad, button, true, sink);
                if (on && along < kLetGo) set(pad, button, false, sink);
            };
            // SDL's y axis points down.
            stick(x ? "STICKLEFT" : "STICKUP", -v);
            stick(x ? "STICKRIGHT" : "STICKDOWN", v);
            return true;
        }
        default:
            return false;
    }
}

// Calls no sink, so the caller must have released the buttons on the game's side already. The pads
// stay open.
void Gamepads::forget() {
    for (auto& [id, pad] : pads_) pad.held.clear();
    holders_.clear();
}

}  // namespace vlapp
