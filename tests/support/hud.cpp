/*
 * Builds HUD fixtures as JSON before a scene is loaded, and finds HUD parts in the running engine
 * afterwards. The JSON finders return references into the caller's document, so a test edits a
 * node in place and then loads the result. miniHud ties its controller to its children by path
 * strings, so paths and child names have to change together. HudParts looks its entity up afresh
 * on each call and throws with the missing name, so a wrong name ends the test at the lookup
 * rather than at a null pointer.
 */
#include "support/hud.hpp"

#include <stdexcept>

#include "level/zUIGroupController.hpp"
#include "platform/ui.hpp"

namespace vltest {

using vl::json;

// The first match wins, and an entity without a name is compared as "". A scene without "entities"
// has nothing to walk and ends in the throw.
json& entityNamed(json& scene, const std::string& name) {
    for (auto& e : scene["entities"])
        if (e.value("name", "") == name) return e;
    throw std::runtime_error("the scene has no entity \"" + name + "\"");
}

// Looks at direct children only, so a deeper node takes nested calls: the "Next" of the win panel
// is childNamed(childNamed(hud, "Win"), "Next").
json& childNamed(json& node, const std::string& name) {
    for (auto& c : node["children"])
        if (c.value("name", "") == name) return c;
    throw std::runtime_error("the fixture has no child \"" + name + "\"");
}

json& componentOf(json& node, const std::string& type) {
    for (auto& c : node["components"])
        if (c.value("type", "") == type) return c;
    throw std::runtime_error("the fixture has no " + type + " component");
}

json miniHud(const MiniHudOptions& o) {
    // The extra keys are copied over the entity one by one, so a "name" among them would replace
    // the one given.
    auto plain = [](const std::string& name, json extra = json::object()) {
        json e = {{"name", name}};
        for (auto& [k, v] : extra.items()) e[k] = v;
        return e;
    };
    auto withComponent = [](const std::string& name, json component) {
        return json{{"name", name}, {"components", json::array({std::move(component)})}};
    };
    // Paths start at the root entity's name and each must match a child built below:
    // "HUD/Win/Next" is the "Next" inside "Win", "HUD/WinNext/Next" the one inside "WinNext".
    json controller = {{"type", "zUIGroupController"},
                       {"btn_TestMode", "HUD/TestMode"},
                       {"panel_Revival", "HUD/Revival"},
                       {"panel_Win", "HUD/Win"},
                       {"panel_Tutorial", "HUD/Tutorial"},
                       {"panel_Pause", "HUD/Pause"},
                       {"panel_Ads", "HUD/Ads"},
                       {"panel_BossWarning", "HUD/Boss"},
                       {"panel_WinToNextCircle", "HUD/WinNext"},
                       {"btn_NextLevel", "HUD/Win/Next"},
                       {"btn_NextCircle", "HUD/WinNext/Next"},
                       {"message", "HUD/Message"},
                       {"life", "HUD/Life"},
                       {"time", "HUD/Time"},
                       {"btn_Sound", "HUD/Sound"},
                       {"SoundOn", "snd_on"},
                       {"SoundOff", "snd_off"},
                       {"StarON", "star_on"},
                       {"restartpanel", "HUD/Restart"},
                       {"gomainpanel", "HUD/GoMain"}};
    json children = json::array({
        withComponent("TestMode", {{"type", "Image"}, {"color", {0.5, 0.25, 0.75, 1}}}),
        plain("Revival"),
        plain("Win", {{"children", {plain("Next")}}}),
        plain("Tutorial"),
        plain("Pause"),
        plain("Ads"),
        plain("Boss"),
        plain("WinNext", {{"active", false}, {"children", {plain("Next")}}}),
        withComponent("Message", {{"type", "Text"}, {"text", "left over"}}),
        withComponent("Life", {{"type", "Text"}}),
        withComponent("Time", {{"type", "Text"}}),
        withComponent("Sound", {{"type", "Image"}, {"sprite", "snd_off"}}),
        plain("Restart", {{"active", false}}),
        plain("GoMain", {{"active", false}}),
    });
    // Each turn adds a child and its path together, so entry i of the list is Star i. With stars =
    // 2 the list is "HUD/Star0", "HUD/Star1"; with 0 it stays empty.
    json stars = json::array();
    for (int i = 0; i < o.stars; ++i) {
        const std::string name = "Star" + std::to_string(i);
        children.push_back(withComponent(name, {{"type", "Image"}, {"sprite", "star_off"}}));
        stars.push_back("HUD/" + name);
    }
    // The assignment copies the list, so it comes after the loop, and before the controller itself
    // is copied into the returned entity.
    controller["Stars"] = stars;
    return {{"name", "HUD"}, {"components", json::array({controller})}, {"children", children}};
}

// The HUD instance is named "HUD" because the path helpers below start from that name.
std::string levelWithHud() {
    return R"({ "entities": [
      { "name": "Start" },
      { "name": "Player", "tag": "Player",
        "components": [ { "type": "zPlayer", "checkPoint": "Start", "NormalPlayer": "Player/Body" } ],
        "children": [ { "name": "Body" } ] },
      { "template": "prefab_HUD", "name": "HUD" } ] })";
}

std::string hudPanel(const std::string& panel) { return "HUD/Canvas/" + panel; }

// For example, panel "panel_Pause" and child "X" give "HUD/Canvas/panel_Pause/Card/X".
std::string hudCard(const std::string& panel, const std::string& child) {
    return hudPanel(panel) + "/Card/" + child;
}

std::string hudTopBar(const std::string& child) { return "HUD/Canvas/TopBar/" + child; }

// The name is joined to the root with a slash, so it may itself be a path: "Win/Next" under root
// "HUD" looks up "HUD/Win/Next".
vl::Entity& HudParts::operator()(const std::string& name) const {
    vl::Entity* e = engine_.find(root_ + "/" + name);
    if (!e) throw std::runtime_error("no HUD part \"" + root_ + "/" + name + "\"");
    return *e;
}

// Reads the part's own flag, so a part under an inactive parent can still count as open.
bool HudParts::open(const std::string& name) const { return (*this)(name).activeSelf(); }

// Returns a copy, so a value taken before some frames can be compared with one taken after them.
std::string HudParts::text(const std::string& name) const {
    auto* t = (*this)(name).getComponent<vl::Text>();
    if (!t) throw std::runtime_error("HUD part \"" + name + "\" has no Text");
    return t->text;
}

vl::Image& HudParts::image(const std::string& name) const {
    auto* i = (*this)(name).getComponent<vl::Image>();
    if (!i) throw std::runtime_error("HUD part \"" + name + "\" has no Image");
    return *i;
}

// A missing root and a root without the component end in the same error.
zUIGroupController& HudParts::controller() const {
    vl::Entity* e = engine_.find(root_);
    auto* c = e ? e->getComponent<zUIGroupController>() : nullptr;
    if (!c) throw std::runtime_error("no zUIGroupController on \"" + root_ + "\"");
    return *c;
}

}  // namespace vltest
