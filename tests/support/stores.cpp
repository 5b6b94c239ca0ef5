/*
 * Builds the stores entity from the chosen options, and a scene holding nothing else.
 */
#include "support/stores.hpp"

namespace vltest {

using vl::json;

json storesEntity(const StoreOptions& o) {
    json components = json::array();
    // The selection lives in this component, so circle and level are dropped when map is false.
    if (o.map)
        components.push_back(
            {{"type", "zMapController"}, {"IDCircleChoose", o.circle}, {"IDLevelChoose", o.level}});
    if (o.scores) components.push_back({{"type", "zHighScoreController"}});
    if (o.leaderboard) components.push_back({{"type", "LeaderBoardController"}});
    // With every option off, the entity is still made, with no components.
    return {{"name", "Stores"}, {"components", components}};
}

std::string storesScene(const StoreOptions& o) {
    return json{{"entities", json::array({storesEntity(o)})}}.dump();
}

}  // namespace vltest
