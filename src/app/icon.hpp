#pragma once
// The game's icon, art/app_icon.svg: the window's icon, and the PNGs of the
// desktop icon (tools/svg_png).
#include <SDL.h>

#include <filesystem>
#include <string>

namespace vlapp {

// An SVG file rasterised at w x h pixels (32-bit RGBA); nullptr with the
// reason in `error` when it cannot be read.
SDL_Surface* rasteriseSvgFile(const std::filesystem::path& file, int w, int h, std::string& error);

// Sets the window's icon from <assets>/art/app_icon.svg; false (with the
// reason) when there is none.
bool setWindowIcon(SDL_Window* window, const std::filesystem::path& assetsDir, std::string& error);

}  // namespace vlapp
