#pragma once
// Every scene the game loads by name, the builders of level and boss scene
// names, and the one way game code loads a scene: a name with no scene logs
// an error naming the caller and loads the chooser instead, so a missing
// level never strands the player.
#include <memory>
#include <string>

namespace vl {
class AsyncLoad;
}

namespace scene_names {

inline constexpr const char* kHomeScreen = "HomeScreen";
inline constexpr const char* kChooseMaps = "ChooseMaps";
inline constexpr const char* kLoading02 = "Loading02";  // loads the selected level
inline constexpr const char* kLoading03 = "Loading03";  // loads the selected level's boss fight

// circle + "_" + level, e.g. "0_3".
std::string level(int circle, int level);
// "Boss_" + circle + "_" + level, e.g. "Boss_1_4".
std::string boss(int circle, int level);

// `name` when it has a scene, otherwise (with the error line naming `who`)
// the chooser.
std::string existingOrChooser(const std::string& name, const std::string& who);
// Loads `name` (or the chooser) at once; false when nothing could be loaded.
bool load(const std::string& name, const std::string& who);
// Starts the background load of `name` (or the chooser).
std::shared_ptr<vl::AsyncLoad> loadAsync(const std::string& name, const std::string& who);

}  // namespace scene_names
