/*
 * Asks the plugged-in source first and falls back to the engine setting, where anything but the
 * exact text "off" means on.
 */
#include "level/ghost_setting.hpp"

#include "platform/engine.hpp"

namespace ghost_setting {

namespace {
Source& source() {
    static Source s;
    return s;
}
}  // namespace

void setSource(Source s) { source() = std::move(s); }

bool enabled(vl::Engine& engine) {
    if (const Source& s = source()) return s(engine);
    return engine.setting("ghost", "on") != "off";
}

}  // namespace ghost_setting
