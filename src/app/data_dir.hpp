#pragma once
// The data folder: the preference store, screenshots and logs/.
//
// --data-dir DIR when given; otherwise the platform's folder for the game's
// own files (SDL_GetPrefPath with no organisation folder): on Linux
// $XDG_DATA_HOME/vorlanth/, that is ~/.local/share/vorlanth/; on a phone the
// app's private storage. Earlier versions kept the files one folder deeper,
// in <data>/vorlanth/; what is there is moved up once (moveDataUp).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlapp {

struct DataDir {
    std::optional<std::filesystem::path> dir;  // none: preferences in memory only
    std::vector<std::string> notes;            // what moving the old folder did, for the log
    std::string problem;                       // why there is no folder
};

DataDir findDataDir(const std::string& givenDir);

// Moves each entry of `from` to `to` unless `to` already has one of that
// name, each by a rename (whole or not at all; a second call finishes what
// an interrupted one left), then removes `from` once it is empty. An entry
// `to` already has stays where it is. Returns a line for each entry moved
// or kept back.
std::vector<std::string> moveDataUp(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

}  // namespace vlapp
