// The browser build's font: the page carries WenQuanYi Micro Hei in its
// packed files (cmake/web.cmake), so there is nothing to look up.
#include <filesystem>

#include "app/font_finder.hpp"

namespace vlapp {

std::optional<FontFile> findGameFont(std::string& error) {
    constexpr const char* kPath = "/fonts/wqy-microhei.ttc";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(kPath, ec)) {
        error = std::string("the page's font ") + kPath + " is missing (a broken build?)";
        return std::nullopt;
    }
    return FontFile{kPath, 0, kPreferredFontFamily};
}

}  // namespace vlapp
