/*
 * Draws an SVG file into an RGBA surface at a chosen size and uses that for the window's icon. The
 * caller of rasteriseSvgFile() owns the surface it gets.
 */
#include "app/icon.hpp"

#include <SDL_image.h>

#include <fstream>
#include <sstream>

#include "app/svg_cache.hpp"

namespace vlapp {

SDL_Surface* rasteriseSvgFile(const std::filesystem::path& file, int w, int h, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "no file " + file.string();
        return nullptr;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    // The size is written into the document because IMG_LoadSVG_RW draws at the size stated there.
    // `text` must outlive the read, since the SDL_RWops points into it.
    const std::string text = svgResized(svgGradientFractionsAsPercent(ss.str()), w, h);
    SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    SDL_Surface* surf = rw ? IMG_LoadSVG_RW(rw) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (surf && surf->format->format != SDL_PIXELFORMAT_RGBA32) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(surf);
        // Null if the conversion failed, which then takes the error path below.
        surf = converted;
    }
    if (!surf) error = file.string() + ": " + IMG_GetError();
    return surf;
}

bool setWindowIcon(SDL_Window* window, const std::filesystem::path& assetsDir, std::string& error) {
    SDL_Surface* icon = rasteriseSvgFile(assetsDir / "art" / "app_icon.svg", 128, 128, error);
    if (!icon) return false;
    SDL_SetWindowIcon(window, icon);
    // SDL has made its own copy of the pixels by now.
    SDL_FreeSurface(icon);
    return true;
}

}  // namespace vlapp
