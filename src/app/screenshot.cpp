/*
 * Turns a renderer's current frame into a PNG and picks timestamped names for such files.
 * saveRendererPng copies the pixels into a temporary surface and encodes that. offscreenScreenshot
 * draws the engine's state into its own surface through a software renderer, then saves through
 * the same function. Failures come back as false with the reason in error.
 */
#include "app/screenshot.hpp"

#include <SDL_image.h>

#include <ctime>

#include "app/renderer.hpp"
#include "app/session.hpp"

namespace vlapp {

bool saveRendererPng(SDL_Renderer* renderer, const std::filesystem::path& file,
                     std::string& error) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
        error = std::string("no output size: ") + SDL_GetError();
        return false;
    }
    // Same pixel format as the read below asks for, so the pixels land in the layout this surface
    // declares.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        error = SDL_GetError();
        return false;
    }
    bool ok =
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
    if (!ok) error = std::string("cannot read the frame: ") + SDL_GetError();
    if (ok) {
        std::error_code ec;
        // ec is not checked: if the folder could not be made, the save below fails and reports it.
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        ok = IMG_SavePNG(s, file.string().c_str()) == 0;
        if (!ok) error = std::string("cannot write: ") + IMG_GetError();
    }
    SDL_FreeSurface(s);
    return ok;
}

std::filesystem::path screenshotName(const std::filesystem::path& dir) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::filesystem::path p = dir / (std::string("vorlanth-") + stamp + ".png");
    // The stamp counts whole seconds, so a second shot within the same second gets "-2", a third
    // "-3".
    for (int n = 2; std::filesystem::exists(p); ++n)
        p = dir / (std::string("vorlanth-") + stamp + "-" + std::to_string(n) + ".png");
    return p;
}

bool offscreenScreenshot(vl::Engine& engine, const Options& opts, const std::string& file,
                         std::string& error) {
    // ARGB8888, the format SDL gives sprite and text textures: blending
    // between different formats falls to SDL's slow generic blitter
    // (about ten times slower at 1080x1920).
    SDL_Surface* target =
        SDL_CreateRGBSurfaceWithFormat(0, opts.width, opts.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!target) {
        error = std::string("no offscreen surface: ") + SDL_GetError();
        return false;
    }
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    bool ok = r != nullptr;
    if (!ok) error = std::string("no software renderer: ") + SDL_GetError();
    if (ok) {
        {
            // The inner block ends the Renderer before SDL_DestroyRenderer takes away the r it was
            // built on.
            Renderer renderer(r, engine, target);
            Renderer::Overlay overlay;
            overlay.on = opts.overlay;
            renderer.draw(engine, overlay);
            SDL_RenderFlush(r);
            ok = saveRendererPng(r, file, error);
        }
        SDL_DestroyRenderer(r);
    }
    // Freed only after r, which draws into its pixels.
    SDL_FreeSurface(target);
    return ok;
}

}  // namespace vlapp
