// Fuzzes art files through the sprite pipeline: the input is written as
// the one sprite of a temporary art directory, then read, rewritten
// (gradient fractions, size), rasterised at two sizes and split into
// pieces, on a software renderer with no window.
#include <SDL.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/svg_cache.hpp"
#include "platform/log.hpp"

namespace {
struct Target {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("vorlanth-fuzz-art-" + std::to_string(::getpid()));
    Target() { std::filesystem::create_directories(dir); }
};
Target& target() {
    static Target* t = new Target();
    return *t;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Target& t = target();
    if (!t.renderer) __builtin_trap();
    {
        std::FILE* f = std::fopen((t.dir / "fuzz.svg").c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    vl::Log log;
    vlapp::SvgCache cache(t.renderer, t.dir, &log);
    cache.keepPixels(SDL_PIXELFORMAT_ARGB8888);
    (void)cache.aspect("fuzz");
    (void)cache.lookup("fuzz", 24, 24);
    (void)cache.lookup("fuzz", 61.5f, 13);
    return 0;
}
