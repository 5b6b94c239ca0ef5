#pragma once
// Key input. Keys are named as SDL names them, upper-cased ("A", "D",
// "ESCAPE", "SPACE", "F3"). Events arrive before a frame's ticks; "down" and
// "up" hold for that one frame, so a key pressed and released within the same
// frame reads as both.
#include <set>
#include <string>

namespace vl {

class Input {
public:
    bool getKey(const std::string& key) const { return held_.count(norm(key)) > 0; }
    bool getKeyDown(const std::string& key) const { return down_.count(norm(key)) > 0; }
    bool getKeyUp(const std::string& key) const { return up_.count(norm(key)) > 0; }
    bool anyKeyDown() const { return !down_.empty(); }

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
