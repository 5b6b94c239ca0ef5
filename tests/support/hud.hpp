#pragma once
// The HUD in tests: a small HUD for the level's rules, the shipped one
// (prefab_HUD) over a soul, and the parts of either found by name.
#include <string>

#include "platform/engine.hpp"
#include "platform/fields.hpp"

class zUIGroupController;
namespace vl {
class Image;
}  // namespace vl

namespace vltest {

// A scene's top-level entity named `name`, the child of an entity node named
// `name`, and the component of type `type`; each throws when there is none,
// so a fixture edit never lands elsewhere.
vl::json& entityNamed(vl::json& scene, const std::string& name);
vl::json& childNamed(vl::json& node, const std::string& name);
vl::json& componentOf(vl::json& node, const std::string& type);

// A HUD entity "HUD" whose zUIGroupController has every required reference
// set, to plain children named after what they are:
//   TestMode  Image, colour (0.5, 0.25, 0.75)
//   Revival, Tutorial, Pause, Ads, Boss      panels
//   Win, WinNext (inactive)                   the win panels, each with "Next"
//   Restart, GoMain (inactive)                the confirmations
//   Message (Text "left over"), Life, Time   texts
//   Sound     Image "snd_off" (SoundOn "snd_on", SoundOff "snd_off")
//   Star0 ..  `stars` Images "star_off" (StarON "star_on")
// The optional parts (free revival, rating button) are left out.
struct MiniHudOptions {
    int stars = 6;
};
vl::json miniHud(const MiniHudOptions& o = {});
// The small HUD's panels and confirmations.
inline constexpr const char* kMiniHudPanels[] = {"Revival", "Win",     "Tutorial", "Pause", "Ads",
                                                 "Boss",    "WinNext", "Restart",  "GoMain"};

// A scene of "Start", the soul "Player" (its checkpoint Start, its body
// "Player/Body") and the shipped HUD as "HUD".
std::string levelWithHud();

// Paths into a shipped HUD named "HUD": a panel ("panel_Pause",
// "restartpanel" ...), a control on its card, a part of the top bar.
std::string hudPanel(const std::string& panel);
std::string hudCard(const std::string& panel, const std::string& child);
std::string hudTopBar(const std::string& child);

// The parts of a running HUD by name: children of its root entity.
class HudParts {
public:
    explicit HudParts(vl::Engine& engine, std::string root = "HUD")
        : engine_(engine), root_(std::move(root)) {}
    // Throws when there is no such part.
    vl::Entity& operator()(const std::string& name) const;
    bool open(const std::string& name) const;  // active itself
    std::string text(const std::string& name) const;
    vl::Image& image(const std::string& name) const;
    zUIGroupController& controller() const;

private:
    vl::Engine& engine_;
    std::string root_;
};

}  // namespace vltest
