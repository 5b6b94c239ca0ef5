/*
 * Settles where the game's files live. findDataDir() takes a given folder as it is, or asks SDL
 * for one and has moveDataUp() empty the nested folder into it, keeping the returned lines as
 * notes.
 */
#include "app/data_dir.hpp"

#include <SDL.h>

namespace vlapp {

namespace fs = std::filesystem;

std::vector<std::string> moveDataUp(const fs::path& from, const fs::path& to) {
    std::vector<std::string> notes;
    std::error_code ec;
    if (!fs::is_directory(from, ec)) return notes;
    // Collected before anything moves, since renaming entries while iterating leaves open which
    // ones the iterator still sees.
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(from, ec)) entries.push_back(e.path());
    for (const auto& entry : entries) {
        const fs::path dest = to / entry.filename();
        // Looks at the link itself, so a dangling symbolic link also counts as existing and is not
        // replaced.
        if (fs::exists(fs::symlink_status(dest, ec))) {
            notes.push_back("data: kept " + entry.string() + " where it is: " + dest.string() +
                            " already exists");
            continue;
        }
        fs::rename(entry, dest, ec);
        if (ec)
            notes.push_back("data: cannot move " + entry.string() + " to " + dest.string() + ": " +
                            ec.message());
        else
            notes.push_back("data: moved " + entry.string() + " to " + dest.string());
    }
    if (fs::is_empty(from, ec) && !ec) fs::remove(from, ec);
    return notes;
}

DataDir findDataDir(const std::string& givenDir) {
    DataDir d;
    std::error_code ec;
    if (!givenDir.empty()) {
        fs::create_directories(givenDir, ec);
        d.dir = fs::path(givenDir);
        return d;
    }
    char* pref = SDL_GetPrefPath("", "vorlanth");
    if (!pref) {
        d.problem = SDL_GetError();
        return d;
    }
    d.dir = fs::path(pref);
    // SDL allocated this string; the path above holds its own copy.
    SDL_free(pref);
    // SDL_GetPrefPath("vorlanth", "vorlanth") of earlier versions.
    d.notes = moveDataUp(*d.dir / "vorlanth", *d.dir);
    return d;
}

}  // namespace vlapp
