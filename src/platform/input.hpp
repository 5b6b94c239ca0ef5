#pragma once
// Key input. Keys are named as SDL names them, upper-cased ("A", "D",
// "ESCAPE", "SPACE", "F3"). Events arrive before a frame's ticks; "down" and
// "up" hold for that one frame, so a key pressed and released within the same
// frame reads as both.
#include <array>
#include <set>
#include <string>
#include <string_view>

namespace vl {

class Input {
public:
    bool getKey(const std::string& key) const { return held_.count(norm(key)) > 0; }
    bool getKeyDown(const std::string& key) const { return down_.count(norm(key)) > 0; }
    bool getKeyUp(const std::string& key) const { return up_.count(norm(key)) > 0; }
    bool anyKeyDown() const { return !down_.empty(); }

    bool getButton(const std::string& b) const { return getKey(padKey(b)); }
    bool getButtonDown(const std::string& b) const { return getKeyDown(padKey(b)); }
    bool getButtonUp(const std::string& b) const { return getKeyUp(padKey(b)); }
    void pressButton(const std::string& b) { pressKey(padKey(b)); }
    void releaseButton(const std::string& b) { releaseKey(padKey(b)); }
    static constexpr std::array<std::string_view, 19> kPadButtons = {"A",
                                                                     "B",
                                                                     "X",
                                                                     "Y",
                                                                     "BACK",
                                                                     "GUIDE",
                                                                     "START",
                                                                     "LEFTSTICK",
                                                                     "RIGHTSTICK",
                                                                     "LEFTSHOULDER",
                                                                     "RIGHTSHOULDER",
                                                                     "DPUP",
                                                                     "DPDOWN",
                                                                     "DPLEFT",
                                                                     "DPRIGHT",
                                                                     "STICKLEFT",
                                                                     "STICKRIGHT",
                                                                     "STICKUP",
                                                                     "STICKDOWN"};
    // Whether `b` (any case) names a pad button.
    static bool isPadButton(const std::string& b);
    // Buttons share the key sets under this prefix, which no key name has,
    // so holds, releases and scene holds treat them alike.
    static std::string padKey(const std::string& b) { return "PAD_" + norm(b); }

    // Platform side.
    void pressKey(const std::string& key) {
        const std::string k = norm(key);
        if (held_.insert(k).second) down_.insert(k);
    }
    void releaseKey(const std::string& key) {
        const std::string k = norm(key);
        if (held_.erase(k) > 0) up_.insert(k);
    }
    // Lets go of every key; returns the keys that were down.
    std::set<std::string> releaseAll() {
        std::set<std::string> was = std::move(held_);
        held_.clear();
        for (const auto& k : was) up_.insert(k);
        return was;
    }
    // An "up" this frame for a key that is not down (a release the scene
    // missed while it was held).
    void markReleased(const std::string& key) {
        const std::string k = norm(key);
        if (!held_.count(k)) up_.insert(k);
    }
    // Called by the engine after each frame.
    void endFrame() {
        down_.clear();
        up_.clear();
    }
    static std::string norm(const std::string& key);

private:
    std::set<std::string> held_, down_, up_;
};

}  // namespace vl
