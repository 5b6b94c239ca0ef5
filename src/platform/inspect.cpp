/*
 * Finds components by entity path and type name, then reads, writes or calls them through their
 * TypeInfo. readField, writeField and callOperation share one route: splitDot cuts the text,
 * componentAt finds the component, and TypeInfo supplies the field or operation. The dumps nest
 * instead: dumpState gathers entities through dumpEntity, which gathers live components through
 * dumpComponent. No lookup is cached, so a result reflects the world at the moment of the call.
 */
#include "platform/inspect.hpp"

#include "platform/engine.hpp"

namespace vl {

namespace {
// Cuts at the first dot, and both halves must be non-empty. "Door.open" gives {"Door", "open"} and
// "A.b.c" gives {"A", "b.c"}, while "Door", ".open" and "Door." throw.
std::pair<std::string, std::string> splitDot(const std::string& s) {
    const auto dot = s.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == s.size())
        throw FieldError("expected Component.name, got \"" + s + "\"");
    return {s.substr(0, dot), s.substr(dot + 1)};
}

json vecJson(const vec3& v) { return json::array({v.x, v.y, v.z}); }
}  // namespace

void WorldContext::resolveEntity(const std::string& path, SmallFunction<void(Entity*)> assign) {
    Entity* e = engine_.find(path);
    if (!e) throw FieldError("no entity at \"" + path + "\"");
    // Runs before this method returns, and never with null, since a missing entity has already
    // thrown.
    assign(e);
}

Component& componentAt(Engine& e, const std::string& path, const std::string& typeName) {
    Entity* ent = e.find(path);
    if (!ent) throw FieldError("no entity at \"" + path + "\"");
    Component* c = ent->getComponentByName(typeName);
    if (!c) throw FieldError("\"" + path + "\" has no " + typeName + " component");
    return *c;
}

json readField(Engine& e, const std::string& path, const std::string& cf) {
    auto [type, name] = splitDot(cf);
    Component& c = componentAt(e, path, type);
    // Answered before the field list is searched, so a declared field called "enabled" could not
    // be reached this way.
    if (name == "enabled") return c.enabled();
    const FieldInfo* f = c.typeInfo().field(name);
    if (!f) throw FieldError(type + " has no field " + name);
    return f->save(c);
}

void writeField(Engine& e, const std::string& path, const std::string& cf, const json& value) {
    auto [type, name] = splitDot(cf);
    Component& c = componentAt(e, path, type);
    if (name == "enabled") {
        if (!value.is_boolean()) throw FieldError("enabled must be true or false");
        c.setEnabled(value.get<bool>());
        return;
    }
    const FieldInfo* f = c.typeInfo().field(name);
    if (!f) throw FieldError(type + " has no field " + name);
    WorldContext ctx(e);
    const TypeInfo& info = c.typeInfo();
    if (!info.check) {
        f->load(c, value, ctx);
        return;
    }
    // The check takes the component, not the value, so the value has to be loaded first. The old
    // one is saved beforehand and loaded back if the check returns a problem text; an empty text
    // lets the write stand.
    const json before = f->save(c);
    f->load(c, value, ctx);
    const std::string problem = info.check(c);
    if (!problem.empty()) {
        f->load(c, before, ctx);
        throw FieldError(info.name + ": " + problem + " (not applied)");
    }
}

void callOperation(Engine& e, const std::string& path, const std::string& co, const json& arg) {
    auto [type, name] = splitDot(co);
    Component& c = componentAt(e, path, type);
    c.typeInfo().call(c, name, arg);
}

json dumpComponent(const Component& c) {
    json j = json::object();
    j["enabled"] = c.enabled();
    for (const auto& f : c.typeInfo().fields) j[f.name] = f.save(c);
    return j;
}

json dumpEntity(const Engine& e, const Entity& ent) {
    json j;
    j["path"] = ent.path();
    j["name"] = ent.name();
    j["tag"] = ent.tag();
    j["layer"] = ent.layer();
    j["active"] = ent.activeInHierarchy();
    j["activeSelf"] = ent.activeSelf();
    j["position"] = vecJson(ent.position());
    j["rotation"] = vecJson(ent.eulerAngles());
    j["localScale"] = vecJson(ent.localScale());
    json comps = json::object();
    for (const auto& c : ent.components()) {
        if (c->destroyed()) continue;
        std::string key = c->typeInfo().name;
        // Components of one type would overwrite each other under the same key, so later ones are
        // numbered: "Door", then "Door#2", then "Door#3".
        for (int n = 2; comps.contains(key); ++n)
            key = c->typeInfo().name + "#" + std::to_string(n);
        comps[key] = dumpComponent(*c);
    }
    j["components"] = comps;
    // Subsystems go last and get the filled object, so they can add keys or replace those set
    // above.
    for (const auto& s : e.subsystems()) s->dumpEntity(ent, j);
    return j;
}

json dumpState(const Engine& e) {
    json j;
    j["scene"] = e.scenes.activeName();
    j["frame"] = e.time.frameCount();
    j["time"] = e.time.time();
    j["timeScale"] = e.time.timeScale();
    j["listenerVolume"] = 1.0;
    j["targetFrameRate"] = e.time.targetFrameRate();
    j["scenesLoaded"] = e.scenes.history();
    json ents = json::array();
    e.forEachEntity([&](Entity& ent) { ents.push_back(dumpEntity(e, ent)); });
    j["entities"] = std::move(ents);
    json prefs = json::object();
    for (const auto& [k, v] : e.prefs.all()) prefs[k] = v;
    j["prefs"] = std::move(prefs);
    j["settings"] = e.settings.toJson();
    j["sounds"] = json::array();
    json log = json::array();
    for (const auto& l : e.log.lines())
        log.push_back({{"frame", l.frame}, {"time", l.time}, {"text", l.text}});
    j["log"] = std::move(log);
    for (const auto& s : e.subsystems()) s->dumpState(j);
    return j;
}

}  // namespace vl
