#pragma once
// Whether the ghost of the best run plays: the player's setting `ghost`
// (default on). Read through this seam so the settings store can be
// plugged in where it lives; until then the engine setting "ghost" decides
// ("off" turns it off).
#include <functional>

namespace vl {
class Engine;
}

namespace ghost_setting {

using Source = std::function<bool(vl::Engine&)>;
// Replaces where the switch is read from; an empty source restores the default.
void setSource(Source source);
bool enabled(vl::Engine& engine);

}  // namespace ghost_setting
