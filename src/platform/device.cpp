/*
 * Drives the rumble motor and hands web addresses to the system, with checks ahead of either SDL
 * call. Vibration passes the clamp, the player's setting and the headless test before the shared
 * haptic device is opened on first need. An address must pass validURL before it is logged as
 * opened or given to SDL, and a refused one reaches the log only through printable.
 */
#include "platform/device.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "platform/engine.hpp"

namespace vl {

namespace {

// Opened once; closing it at once would cut the rumble short.
SDL_Haptic* g_haptic = nullptr;
bool g_hapticTried = false;

SDL_Haptic* haptic() {
    // One attempt per process: a failure is remembered as null too, so later calls return at once
    // without probing the hardware again.
    if (g_hapticTried) return g_haptic;
    g_hapticTried = true;
    if (!SDL_WasInit(SDL_INIT_HAPTIC) && SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return nullptr;
    if (SDL_NumHaptics() < 1) return nullptr;
    g_haptic = SDL_HapticOpen(0);
    // A device that cannot rumble is closed and nulled, so callers need only test for null.
    if (g_haptic && SDL_HapticRumbleInit(g_haptic) != 0) {
        SDL_HapticClose(g_haptic);
        g_haptic = nullptr;
    }
    return g_haptic;
}

// For the log: control characters shown as \xNN, long text cut.
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s.substr(0, 200)) {
        // A newline (10) becomes \x0a, so a refused address cannot break the log line.
        if (c < 0x20 || c == 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (s.size() > 200) out += "...";
    return out;
}

}  // namespace

void Device::vibrate(Engine& e, int milliseconds) {
    const int ms = std::clamp(milliseconds, 0, 5000);
    if (ms == 0) return;
    if (!e.settings.getBool(setting::kVibration)) return;  // the player turned it off
    if (e.headless()) {
        e.log.info("device: vibrate " + std::to_string(ms) + " ms");
        return;
    }
    if (SDL_Haptic* h = haptic()) SDL_HapticRumblePlay(h, 0.75f, static_cast<Uint32>(ms));
}

bool Device::validURL(const std::string& url) {
    std::size_t rest = 0;
    auto startsWith = [&](const char* scheme) {
        const std::size_t n = std::char_traits<char>::length(scheme);
        if (url.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        rest = n;
        return true;
    };
    if (!startsWith("https://") && !startsWith("http://")) return false;
    if (url.size() > 2048 || rest >= url.size() || url[rest] == '/')
        return false;  // a host must follow
    for (std::size_t i = rest; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool Device::openURL(Engine& e, const std::string& url) {
    if (!validURL(url)) {
        e.log.warn("device: refused to open \"" + printable(url) +
                   "\" (only http:// and https:// addresses)");
        return false;
    }
    if (e.headless()) {
        e.log.info("device: open " + url);
        return true;
    }
    // SDL hands the address to the system's opener directly; no shell.
    if (SDL_OpenURL(url.c_str()) != 0) {
        e.log.warn("device: could not open " + url + ": " + SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace vl
