#pragma once
// What a door and its key share: the HUD's message line, and the exit of a
// taken key or an opened door.
#include <string>

#include "platform/audio.hpp"
#include "platform/component.hpp"
#include "platform/fields.hpp"

namespace hazards {

// Shows `text` on the HUD's message line for 1 s (logged when the scene has
// no HUD).
void showMessage(const std::string& text);

// Plays `clip` once at the entity's position, leaves `burst` there with the
// entity's rotation, and destroys the entity at the end of the frame.
void vanish(vl::Entity& e, const vl::SoundRef& clip, const vl::TemplateRef& burst);

}  // namespace hazards
