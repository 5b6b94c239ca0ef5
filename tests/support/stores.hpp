#pragma once
// The long-lived stores the menus and the level flow look for, on one
// entity "Stores": the progress store (zMapController, with a selection),
// the high scores and the leaderboard client, each present or not.
#include <string>

#include "platform/fields.hpp"

namespace vltest {

struct StoreOptions {
    bool map = true;
    bool scores = true;
    bool leaderboard = false;
    int circle = 0, level = 0;  // the selection held by zMapController
};

vl::json storesEntity(const StoreOptions& o = {});
// A scene of the stores alone (a home screen, say).
std::string storesScene(const StoreOptions& o = {});
// The default stores scene (the map and the high scores).
inline const std::string kStores = storesScene();

}  // namespace vltest
