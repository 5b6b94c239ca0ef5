/*
 * Runs the game in an SDL window. init opens the window and picks a renderer, attach joins picture
 * and sound to the engine, begin stores the run's script, and the caller then calls frame until it
 * returns false, followed by end and detach. Within a frame, events are turned into engine and UI
 * input, the input script adds its own, the engine steps, and the result is drawn and presented.
 * Events and the recorder share one game time, so a recording lines up with the steps it affected.
 * Focus and minimise events set flags that frame reads to decide whether to step at all.
 */
#include "app/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "app/audio_mixer.hpp"
#include "app/gamepads.hpp"
#include "app/icon.hpp"
#include "app/recorder.hpp"
#include "app/renderer.hpp"
#include "app/runner.hpp"
#include "app/screenshot.hpp"
#include "platform/audio.hpp"
#include "platform/ui.hpp"

namespace vlapp {

namespace {

using Clock = std::chrono::steady_clock;

// The name of the OpenGL driver behind a renderer ("" when it is not on
// OpenGL or the name cannot be read).
std::string glDriverName(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // rfind with position 0 is a prefix test, so "opengl", "opengles" and "opengles2" all pass
    // while "software" does not.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string(info.name).rfind("opengl", 0) != 0)
        return "";
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    // Looked up at run time, so no GL header or direct link to GL is needed. glGetString needs a
    // current context, which is why the call below checks for one as well as for the function.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name =
        getString && SDL_GL_GetCurrentContext() ? getString(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

// A GL driver that draws on the CPU (Mesa's llvmpipe and softpipe, no GPU
// or a virtual display) costs far more than SDL's own software renderer
// writing straight to the window.
bool softwareGl(const std::string& driver) {
    // Matched as substrings because a driver reports more than its bare name, as in "llvmpipe
    // (LLVM ...)".
    for (const char* s : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"})
        if (driver.find(s) != std::string::npos) return true;
    return false;
}

// Modifier and lock keys: the game reads none of them, and a window switch
// (Alt+Tab) or a screenshot shortcut would otherwise reach the game and the
// recording as a key press.
bool ignoredKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

// Gives the name used by engine input and the recording, as one word: "Keypad Enter" becomes
// "KEYPAD_ENTER". The result is empty when SDL has no name for the key, and handle drops such
// keys.
std::string keyName(SDL_Keycode k) {
    std::string n = SDL_GetKeyName(k);
    // SDL names are UTF-8 and char may be signed; toupper is undefined for negative values, hence
    // the cast to unsigned char.
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : n)
        if (c == ' ') c = '_';
    return n;
}

class WindowSession : public Session {
public:
    // Also runs after an init that failed half way, so each handle is tested first. The order
    // matters: renderer_ draws through sdlRenderer_, which in turn belongs to the window, so they
    // go in that order before the video system stops.
    ~WindowSession() override {
        renderer_.reset();
        if (audioOpen_) closeMixer();
        if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // On failure fills error and returns false, leaving what was already created to the
    // destructor.
    bool init(const Options& opts, std::string& error) {
        opts_ = opts;
        overlay_.on = opts.overlay;
        // These two hints stop SDL from turning touches into mouse events and the reverse;
        // otherwise one press would reach the UI as two pointers.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        // Linear filtering. SDL reads this hint when a texture is created, so it has to be set
        // before any texture is made.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
#ifdef VORLANTH_APP_ID
        // SDL reads these from the environment as the video system starts;
        // one the player set is kept.
        SDL_setenv("SDL_VIDEO_X11_WMCLASS", VORLANTH_APP_ID, 0);
        SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", VORLANTH_APP_ID, 0);
#endif
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("no display available (") + SDL_GetError() +
                    "). To run without a window use --headless, e.g.\n"
                    "  vorlanth --headless --frames 600 --screenshot shot.png\n"
                    "or start a virtual display: xvfb-run -a vorlanth";
            return false;
        }
        // SDL falls back to its offscreen driver when there is no display; a
        // person would see nothing, so that counts as no display unless asked for.
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        // The exact driver name must have been asked for: SDL_VIDEODRIVER=dummy lets "dummy"
        // through, while an unset variable makes the same driver an error.
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
            !(asked && driver == asked)) {
            error = "no display available (no X11 or Wayland display found; DISPLAY is " +
                    std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "not set") +
                    "). To run without a window use --headless, e.g.\n"
                    "  vorlanth --headless --frames 600 --screenshot shot.png\n"
                    "or start a virtual display: xvfb-run -a vorlanth";
            return false;
        }
        int w = opts.width, h = opts.height;
        SDL_Rect usable;
        // A size given by the player is used as it is. Otherwise the window only ever shrinks: 540
        // x 960 on a usable area of 1366 x 768 gives fit = 768 * 0.92 / 960 = 0.736, so 397 x 706.
        // The width and height floors are applied separately and can break the aspect ratio on a
        // very small screen.
        if (!opts.sizeGiven && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 100) {
            // Portrait 9:16, fitted to the screen with a margin.
            const float fit = std::min(1.0f, std::min(usable.h * 0.92f / h, usable.w * 0.92f / w));
            w = std::max(180, static_cast<int>(w * fit));
            h = std::max(320, static_cast<int>(h * fit));
        }
        window_ = SDL_CreateWindow("Vorlanth", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            error = std::string("cannot open a window (") + SDL_GetError() +
                    "); use --headless to run without one";
            return false;
        }
        SDL_SetWindowMinimumSize(window_, 180, 240);
        // Renderers are tried from best to plainest: accelerated with vsync, accelerated without
        // it, then software further down.
        sdlRenderer_ =
            SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!sdlRenderer_) sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        // Unless a driver was asked for (SDL_RENDER_DRIVER), a GL that draws
        // on the CPU gives way to the software renderer, presenting through
        // the window system's own framebuffer rather than through that GL.
        glDriver_ = sdlRenderer_ ? glDriverName(sdlRenderer_) : "";
        if (sdlRenderer_ && softwareGl(glDriver_) && !std::getenv("SDL_RENDER_DRIVER")) {
            // A window carries one SDL renderer at a time, so the old one goes before another is
            // created. The hint must be set before the software renderer asks for the window's
            // surface. The null pointer leads into the same fallback as a failed creation.
            SDL_DestroyRenderer(sdlRenderer_);
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            sdlRenderer_ = nullptr;
        }
        if (!sdlRenderer_) sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!sdlRenderer_) {
            error = std::string("cannot create a renderer: ") + SDL_GetError();
            return false;
        }
        SDL_RendererInfo info;
        // If the query fails, the name stays "?" and both flags stay false.
        if (SDL_GetRendererInfo(sdlRenderer_, &info) == 0) {
            rendererName_ = info.name;
            // The software renderer reports vsync it does not wait for.
            software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
            vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && !software_;
            // glDriver_ still names the driver tried first, even when it was replaced. The log
            // then shows either "software (in place of OpenGL on ...)" or "opengl on ...".
            if (!glDriver_.empty())
                rendererName_ += rendererName_ == "software"
                                     ? " (in place of OpenGL on " + glDriver_ + ")"
                                     : " on " + glDriver_;
        }
        // A recording that cannot be opened ends the start, since the player asked for it.
        // Gamepads are optional: their error is kept in padProblem_ until attach has an engine log
        // to write to.
        if (!opts.record.empty() && !recorder_.open(opts.record, error)) return false;
        if (std::string why; !pads_.open(why)) padProblem_ = why;
        return true;
    }

    // Needs a successful init. Problems with the icon, gamepads or sound are logged as warnings
    // and the game goes on without them.
    void attach(vl::Engine& engine) override {
        engine.log.info(std::string("video: ") +
                        (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?") + ", " +
                        rendererName_ + (vsync_ ? " with vsync" : " without vsync"));
        if (std::string iconError; !setWindowIcon(window_, engine.assetsDir(), iconError))
            engine.log.warn("no window icon: " + iconError);
        if (!padProblem_.empty()) engine.log.warn("no gamepads: " + padProblem_);
        renderer_ = std::make_unique<Renderer>(sdlRenderer_, engine);
        // Gives the UI its size before the first frame; no resize event need arrive for a window
        // that keeps its first size.
        updateScreenSize(engine);
        std::string error;
        if (openMixer(error)) {
            // Recorded even if the engine has no audio subsystem, because the destructor must
            // close whatever openMixer opened.
            audioOpen_ = true;
            if (auto* audio = engine.subsystem<vl::Audio>()) {
                auto out = std::make_unique<MixerOutput>(engine.assetsDir(), engine.log);
                // The raw pointer is taken before ownership moves to the audio subsystem. It
                // serves to pause the sound from frame and must not be used after detach.
                mixer_ = out.get();
                audio->setOutput(std::move(out));
            }
        } else {
            engine.log.warn("no sound: " + error);
        }
    }

    // Takes the output away from the engine while the mixer is still open, as closeMixer comes
    // only in the destructor. mixer_ is cleared because the output is no longer ours to reach.
    void detach(vl::Engine& engine) override {
        if (auto* audio = engine.subsystem<vl::Audio>()) audio->setOutput(nullptr);
        mixer_ = nullptr;
    }

    // Draws the current state without stepping the engine and reads it back without presenting it.
    // Needs attach first, which creates renderer_.
    bool screenshot(vl::Engine& engine, const std::string& file, std::string& error) override {
        if (software_) renderer_->setSoftwareTarget(SDL_GetWindowSurface(window_));
        renderer_->draw(engine, overlay_);
        return saveRendererPng(sdlRenderer_, file, error);
    }

    // The script and presser are borrowed and must outlive the run. ui_ may be null when the
    // engine has no UI; pointer events are then dropped.
    void begin(vl::Engine& engine, InputScript& script, ControlPresser* presser) override {
        script_ = &script;
        presser_ = presser;
        ui_ = engine.subsystem<vl::UI>();
        if (ui_ && recorder_.on()) recorder_.watch(*ui_);
        // Starts the clock here so that loading time does not count in the first frame's delta.
        last_ = Clock::now();
        frames_ = 0;
        heldFor_ = 0;
    }

    // Returns false when the run is over. A suspended call returns true without stepping, so it
    // does not count towards the frame limit.
    bool frame(vl::Engine& engine) override {
        if (quit_ || quitRequested()) return false;
        // Tested before stepping: with a limit of 600, the call after the 600th stepped frame
        // returns false.
        if (opts_.frames && frames_ >= *opts_.frames) return false;
        // Read each frame: the settings panel changes it at once.
        const bool pauseUnfocused = engine.settings.getBool(vl::setting::kPauseWhenUnfocused);
        const bool suspended = minimised_ || (pauseUnfocused && !focused_);
        if (suspended) {
            // Repeated on each suspended call. The first running frame sets the pause again from
            // engine.held(), which resumes the sound.
            if (mixer_) mixer_->pauseAll(true);
            SDL_Event ev;
#ifdef __EMSCRIPTEN__
            // The browser calls again next frame (it stops calling while
            // the tab is hidden); the page must not block.
            while (SDL_PollEvent(&ev)) handle(engine, ev, 0);
#else
            // The half-second limit lets the loop notice quitRequested() and a changed setting
            // even when no event arrives.
            if (SDL_WaitEventTimeout(&ev, 500)) handle(engine, ev, 0);
#endif
            last_ = Clock::now();  // no catch-up step on return
            return true;
        }
        if (mixer_) mixer_->pauseAll(engine.held());  // an advert holds the scene, sound too
        const Clock::time_point start = Clock::now();
        const double dt = std::chrono::duration<double>(start - last_).count();
        last_ = start;
        // The game time this step will lead to, worked out before stepping so that the events
        // below can be stamped with it.
        const double frameTime = timeAfterStep(engine.time, dt);
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) handle(engine, ev, frameTime);
        // A quit among the events ends the run before another step or draw.
        if (quit_) return false;
        // As headless: frames held by an advert still move the script's clock.
        const bool held = engine.held();
        // Script input is applied after the player's and before the step, so both take effect in
        // this same frame.
        script_->applyDue(engine, frameTime + heldFor_, presser_);
        // Ten held frames of 0.02 s each, within the clamp, add 0.2 s, and the script's clock runs
        // that far ahead of the game's from then on. The clamp keeps one long stall from skipping
        // ahead in the script. It is added after applyDue because frameTime was already worked out
        // from this frame's dt.
        if (held) heldFor_ += std::clamp(dt, 0.0, vl::Time::kMaxDelta);
        engine.step(dt);
        ++frames_;
        // The software renderer draws into the window's surface, which a resize replaces.
        if (software_) renderer_->setSoftwareTarget(SDL_GetWindowSurface(window_));
        renderer_->draw(engine, overlay_);
        // Saved between draw and present: after a present SDL no longer guarantees what the back
        // buffer holds.
        if (wantShot_) {
            wantShot_ = false;
            saveF12(engine);
        }
        SDL_RenderPresent(sdlRenderer_);
        const Clock::time_point end = Clock::now();
        // Covers events, step, draw and present, including any wait for vsync, but not the sleep
        // in pace. The overlay shows it one frame later.
        overlay_.frameMs = std::chrono::duration<double, std::milli>(end - start).count();
#ifndef __EMSCRIPTEN__
        pace(engine, start);  // the browser paces its own frames
#endif
        return true;
    }

    // Stops watching the UI and writes preferences and settings, so a normal end of the run keeps
    // them.
    void end(vl::Engine& engine) override {
        if (ui_ && recorder_.on()) recorder_.unwatch(*ui_);
        engine.prefs.flush();
        engine.settings.flush();
    }

private:
    // Sleeps what is left of the frame (also when vsync did not block).
    void pace(vl::Engine& engine, Clock::time_point frameStart) {
        // A rate of zero or below means none was set. At 60 a frame lasts about 16.7 ms; if the
        // work took 10 ms, the remaining 6.7 ms are slept.
        const int fps = engine.time.targetFrameRate() > 0 ? engine.time.targetFrameRate() : 60;
        const auto target =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        const auto due = frameStart + target;
        const auto now = Clock::now();
        // Sleeps to a fixed point in time, so the work already done is not added on top. A
        // remainder of half a millisecond or less is skipped, as a sleep could easily overrun it.
        if (now + std::chrono::microseconds(500) < due) std::this_thread::sleep_until(due);
    }

    // The renderer's output is in pixels, while SDL reports window size and mouse positions in
    // window units, which are fewer on a high-DPI screen. An output 1080 wide in a window 540 wide
    // gives a pointScale_ of 2, so a click at (100, 50) reaches the UI at (200, 100). The UI is
    // laid out in pixels.
    void updateScreenSize(vl::Engine& engine) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        pointScale_ = ww > 0 ? static_cast<float>(w) / ww : 1.0f;
        if (auto* ui = engine.subsystem<vl::UI>()) {
            ui->setScreenSize(vl::vec2(static_cast<float>(w), static_cast<float>(h)));
            ui->layout();
        }
    }

    // Any failure here is only logged, so a screenshot cannot end the game. Must be called between
    // draw and present.
    void saveF12(vl::Engine& engine) {
        const auto dir = engine.config().dataDir;
        if (!dir) {
            engine.log.warn("screenshot: no data directory");
            return;
        }
        const auto file = screenshotName(*dir);
        std::string error;
        if (saveRendererPng(sdlRenderer_, file, error))
            engine.log.info("screenshot: " + file.string());
        else
            engine.log.warn("screenshot " + file.string() + ": " + error);
    }

    void loseFocus(vl::Engine& engine) {
        // Only when frames will stop; a level opens its pause panel here.
        if (engine.settings.getBool(vl::setting::kPauseWhenUnfocused) || minimised_)
            engine.applicationPause(true);
        // Written now because a game in the background may be closed without ever reaching end.
        engine.prefs.flush();
        engine.settings.flush();
        // The key-up for a key held during the switch goes to another window, so held input is let
        // go here or it would stay down. The gamepads, UI pointers and recorder drop their held
        // state for the same reason.
        engine.input.releaseAll();
        pads_.forget();
        if (ui_) ui_->cancelPointers();
        recorder_.cancel(timeAfterStep(engine.time, 0));
    }

    // Maps SDL's arbitrary finger ids to small pointer ids, starting at 1 since the mouse is 0.
    // With fingers 1 and 2 down, lifting the first makes 1 free for the next touch. Returns -1 for
    // an unknown finger unless create is set.
    int fingerPointer(SDL_FingerID f, bool create) {
        auto it = fingers_.find(f);
        if (it != fingers_.end()) return it->second;
        if (!create) return -1;
        int id = 1;  // the lowest free finger id
        auto used = [&](int n) {
            for (const auto& [k, v] : fingers_)
                if (v == n) return true;
            return false;
        };
        while (used(id)) ++id;
        fingers_[f] = id;
        return id;
    }

    // Turns one SDL event into input, a window change or a flag. t is the game time stamped on
    // recorded input.
    void handle(vl::Engine& engine, const SDL_Event& ev, double t) {
        const auto padButton = [&](const std::string& button, bool down) {
            if (down)
                engine.input.pressButton(button);
            else
                engine.input.releaseButton(button);
            recorder_.button(t, down, button);
        };
        // Gamepads see each event first; one they take goes no further.
        if (pads_.handle(ev, padButton, [&](const std::string& line) { engine.log.info(line); }))
            return;
        switch (ev.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_WINDOWEVENT:
                switch (ev.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        focused_ = false;
                        loseFocus(engine);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        focused_ = true;
                        // With the pause setting off, losing focus may have sent no pause, so this
                        // resume can come without one before it.
                        if (!minimised_) engine.applicationPause(false);
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        // Set before loseFocus, which tests it: minimising pauses the game even
                        // when the setting for lost focus is off.
                        minimised_ = true;
                        loseFocus(engine);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_EXPOSED:
                        // An exposed event can also be a plain repaint, so the window's own flag
                        // decides whether it is still minimised.
                        minimised_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
                        if (!minimised_ && focused_) engine.applicationPause(false);
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        updateScreenSize(engine);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN: {
                // The system's auto-repeat is dropped, so a held key counts as one press.
                if (ev.key.repeat) break;
                const SDL_Keycode k = ev.key.keysym.sym;
                if (ignoredKey(k)) break;
                // The function keys handled here act on the window or overlay and reach neither
                // the game nor the recording.
                if (k == SDLK_F11) {
                    const bool full =
                        (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                } else if (k == SDLK_F12) {
                    // Only noted here: events are handled before the frame is drawn, and the
                    // picture is saved once it is.
                    wantShot_ = true;
                } else if (k == SDLK_F3) {
                    overlay_.on = !overlay_.on;
                } else {
                    const std::string name = keyName(k);
                    if (name.empty()) break;
                    engine.input.pressKey(name);
                    recorder_.key(t, true, name);
                }
                break;
            }
            case SDL_KEYUP: {
                const SDL_Keycode k = ev.key.keysym.sym;
                if (k == SDLK_F11 || k == SDLK_F12 || k == SDLK_F3) break;
                const std::string name = keyName(k);
                // Releases only a key the engine holds down. A modifier's release ends here, since
                // its press was never passed on.
                if (name.empty() || !engine.input.getKey(name)) break;
                engine.input.releaseKey(name);
                recorder_.key(t, false, name);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT ||
                    !ui_)
                    break;
                pointer(ev.type == SDL_MOUSEBUTTONDOWN ? Phase::Down : Phase::Up, 0,
                        vl::vec2(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)) *
                            pointScale_,
                        t);
                break;
            case SDL_MOUSEMOTION:
                // Motion counts only as a drag with the left button held; the UI gets no hover
                // movement.
                if (ev.motion.which == SDL_TOUCH_MOUSEID || !(ev.motion.state & SDL_BUTTON_LMASK) ||
                    !ui_)
                    break;
                pointer(Phase::Move, 0,
                        vl::vec2(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)) *
                            pointScale_,
                        t);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                if (!ui_) break;
                // Only a touch going down may claim an id, so a move or lift of a finger never
                // seen going down is ignored.
                const int id = fingerPointer(ev.tfinger.fingerId, ev.type == SDL_FINGERDOWN);
                if (id < 0) break;
                const vl::vec2 screen = ui_->screenSize();
                const vl::vec2 pos(ev.tfinger.x * screen.x, ev.tfinger.y * screen.y);
                pointer(ev.type == SDL_FINGERDOWN     ? Phase::Down
                        : ev.type == SDL_FINGERMOTION ? Phase::Move
                                                      : Phase::Up,
                        id, pos, t);
                // Erased after the UI has had the release, which still needs the id; from here a
                // new finger can take it.
                if (ev.type == SDL_FINGERUP) fingers_.erase(ev.tfinger.fingerId);
                break;
            }
            default:
                break;
        }
    }

    // A pointer event: a press begins, moves or ends.
    enum class Phase { Down, Move, Up };
    // Needs a non-null ui_, which the callers check. The recorder looks at the UI before a press
    // changes it, and hears of a release after the UI has dealt with it.
    void pointer(Phase phase, int id, vl::vec2 pos, double t) {
        if (phase == Phase::Down) {
            recorder_.pointerDown(t, id, pos, *ui_);
            ui_->pointerDown(id, pos);
        } else if (phase == Phase::Move) {
            ui_->pointerMove(id, pos);
        } else {
            ui_->pointerUp(id, pos);
            recorder_.pointerUp(t, id);
        }
    }

    Options opts_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    std::string rendererName_ = "?";
    std::string glDriver_;  // the GL driver first tried, if any
    bool software_ = false;
    bool vsync_ = false;
    bool audioOpen_ = false;
    // Not owned; set only between attach and detach, and null without sound.
    MixerOutput* mixer_ = nullptr;
    vl::UI* ui_ = nullptr;
    Renderer::Overlay overlay_;
    InputRecorder recorder_;
    Gamepads pads_;
    std::string padProblem_;
    std::map<SDL_FingerID, int> fingers_;
    // Output pixels per window unit, applied to mouse positions.
    float pointScale_ = 1;
    bool quit_ = false, focused_ = true, minimised_ = false, wantShot_ = false;
    // The run begun by begin().
    InputScript* script_ = nullptr;
    ControlPresser* presser_ = nullptr;
    // Start of the last running frame, or the end of the last suspended call.
    Clock::time_point last_;
    std::int64_t frames_ = 0;
    // Seconds spent in frames held by an advert, added to game time for the script.
    double heldFor_ = 0;
};

}  // namespace

// Returns null with error filled when init fails; the half-built session is destroyed on the way
// out.
std::unique_ptr<Session> openWindowSession(const Options& opts, std::string& error) {
    auto s = std::make_unique<WindowSession>();
    if (!s->init(opts, error)) return nullptr;
    return s;
}

}  // namespace vlapp
