/*
 * Builds scene names from circle and level indices, and passes both kinds of load through
 * existingOrChooser, so the fallback is settled before a load begins.
 */
#include "menus/scene_names.hpp"

#include "platform/engine.hpp"
#include "platform/scenes.hpp"

namespace scene_names {

std::string level(int circle, int level) {
    return std::to_string(circle) + "_" + std::to_string(level);
}

// The qualified call is needed because the parameter `level` hides the function of that name.
std::string boss(int circle, int level) { return "Boss_" + scene_names::level(circle, level); }

std::string existingOrChooser(const std::string& name, const std::string& who) {
    auto& scenes = vl::engine().scenes;
    if (vl::Scenes::validName(name) && scenes.exists(name)) return name;
    vl::engine().log.error(who + ": no scene named \"" + name + "\"; loading " + kChooseMaps +
                           " instead");
    return kChooseMaps;
}

bool load(const std::string& name, const std::string& who) {
    return vl::engine().scenes.load(existingOrChooser(name, who));
}

std::shared_ptr<vl::AsyncLoad> loadAsync(const std::string& name, const std::string& who) {
    return vl::engine().scenes.loadAsync(existingOrChooser(name, who));
}

}  // namespace scene_names
