#pragma once
// PNG screenshots of what a renderer holds (SDL2_image's IMG_SavePNG).
#include <SDL.h>

#include <filesystem>
#include <string>

namespace vlapp {

// Reads back the renderer's current output and writes it as a PNG. Call
// after drawing and before presenting.
bool saveRendererPng(SDL_Renderer* renderer, const std::filesystem::path& file, std::string& error);

// A fresh name in `dir`: vorlanth-YYYYmmdd-HHMMSS[-n].png.
std::filesystem::path screenshotName(const std::filesystem::path& dir);

}  // namespace vlapp
