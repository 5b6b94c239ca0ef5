// Rasterises an SVG file to a square PNG with the game's own SVG reader:
//   svg_png IN.svg SIZE OUT.png
// The build makes the desktop icon's PNGs with it.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/icon.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: svg_png IN.svg SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 1 || size > 4096) {
        std::fprintf(stderr, "svg_png: SIZE must be 1 to 4096, not %s\n", argv[2]);
        return 2;
    }
    std::string error;
    SDL_Surface* s = vlapp::rasteriseSvgFile(argv[1], size, size, error);
    if (!s) {
        std::fprintf(stderr, "svg_png: %s\n", error.c_str());
        return 1;
    }
    const bool ok = IMG_SavePNG(s, argv[3]) == 0;
    SDL_FreeSurface(s);
    if (!ok) {
        std::fprintf(stderr, "svg_png: cannot write %s: %s\n", argv[3], IMG_GetError());
        return 1;
    }
    return 0;
}
