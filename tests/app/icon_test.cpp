// The game's icon rasterises at the sizes the desktop and the window use:
// the soul opaque in the middle, the rounded corners left clear.
#include "app/icon.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

Uint8 alphaAt(SDL_Surface* s, int x, int y) {
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    Uint32 px;
    std::memcpy(&px, row + x * 4, 4);
    Uint8 r, g, b, a;
    SDL_GetRGBA(px, s->format, &r, &g, &b, &a);
    return a;
}

TEST(AppIcon, RasterisesAtEachDesktopSize) {
    const std::filesystem::path icon =
        std::filesystem::path(VORLANTH_SOURCE_ASSETS) / "art/app_icon.svg";
    for (int size : {16, 48, 128, 512}) {
        std::string error;
        SDL_Surface* s = vlapp::rasteriseSvgFile(icon, size, size, error);
        ASSERT_NE(s, nullptr) << size << ": " << error;
        EXPECT_EQ(s->w, size);
        EXPECT_EQ(s->h, size);
        EXPECT_EQ(alphaAt(s, size / 2, size / 2), 255) << size;
        EXPECT_EQ(alphaAt(s, 0, 0), 0) << size;
        EXPECT_EQ(alphaAt(s, size - 1, size - 1), 0) << size;
        SDL_FreeSurface(s);
    }
    std::string error;
    EXPECT_EQ(vlapp::rasteriseSvgFile("/no/such/icon.svg", 32, 32, error), nullptr);
    EXPECT_NE(error.find("/no/such/icon.svg"), std::string::npos) << error;
}

}  // namespace
