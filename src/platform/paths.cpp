#include "platform/paths.hpp"

#include <SDL.h>

#include <cstdlib>

namespace vl {

namespace fs = std::filesystem;

fs::path findAssetsDir(const AssetSearch& search) {
    std::error_code ec;
    if (!search.programDir.empty() && !search.relative.empty()) {
        const fs::path installed = (search.programDir / search.relative).lexically_normal();
        if (fs::is_directory(installed / "scenes", ec)) return installed;
    }
    if (!search.environment.empty()) return search.environment;
    if (!search.sourceTree.empty() && fs::is_directory(search.sourceTree, ec))
        return search.sourceTree;
    return "assets";
}

fs::path findAssetsDir() {
    AssetSearch search;
    // SDL knows the program's folder on every platform that has one (none
    // on Android, where assets live in the package).
    if (char* base = SDL_GetBasePath()) {
        search.programDir = base;
        SDL_free(base);
    }
#ifdef VORLANTH_RELATIVE_ASSETS
    search.relative = VORLANTH_RELATIVE_ASSETS;
#endif
    if (const char* env = std::getenv("VORLANTH_ASSETS"); env && *env) search.environment = env;
#ifdef VORLANTH_SOURCE_ASSETS
    search.sourceTree = VORLANTH_SOURCE_ASSETS;
#endif
    return findAssetsDir(search);
}

}  // namespace vl
