#pragma once
// Finds the game's font through fontconfig: WenQuanYi Micro Hei when it is
// installed, else any installed font that covers simplified Chinese. The
// game's texts are Chinese, so without such a font it has nothing to show.
#include <optional>
#include <string>

namespace vlapp {

struct FontFile {
    std::string path;
    int index = 0;       // the face within a collection (.ttc)
    std::string family;  // for the log
};

inline constexpr const char* kPreferredFontFamily = "WenQuanYi Micro Hei";

// The font to draw with; nullopt with the reason in `error` when none is
// installed.
std::optional<FontFile> findGameFont(std::string& error);

}  // namespace vlapp
