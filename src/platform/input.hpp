#pragma once
// Key input. Keys are named as SDL names them, upper-cased ("A", "D",
// "ESCAPE", "SPACE", "F3"). Events arrive before a frame's ticks; "down" and
// "up" hold for that one frame, so a key pressed and released within the same
// frame reads as both.
#include <array>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace vl {

class Input {
public:
    // Reading a key or button allocates nothing (scripts read them each frame).
    bool getKey(std::string_view key) const { return has(held_, {}, key); }
    bool getKeyDown(std::string_view key) const { return has(down_, {}, key); }
    bool getKeyUp(std::string_view key) const { return has(up_, {}, key); }
    bool anyKeyDown() const { return !down_.empty(); }

    bool getButton(std::string_view b) const { return has(held_, kPadPrefix, b); }
    bool getButtonDown(std::string_view b) const { return has(down_, kPadPrefix, b); }
    bool getButtonUp(std::string_view b) const { return has(up_, kPadPrefix, b); }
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
    static constexpr std::string_view kPadPrefix = "PAD_";
    static std::string padKey(const std::string& b) { return std::string(kPadPrefix) + norm(b); }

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
        std::set<std::string> was(held_.begin(), held_.end());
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
    using KeySet = std::set<std::string, std::less<>>;
    // Whether `set` holds prefix + key upper-cased.
    static bool has(const KeySet& set, std::string_view prefix, std::string_view key);
    KeySet held_, down_, up_;
};

}  // namespace vl
