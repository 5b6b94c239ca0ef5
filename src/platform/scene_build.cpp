/*
 * Turns scene and template JSON into entity trees. A scene goes through parse or setDocument, then
 * buildSome in slices if the work is to be spread out, then finish, which builds the rest,
 * connects references and checks the result; buildTemplate does the same for one template in a
 * single call. Nodes are built recursively, and references to entities wait in pending_ until the
 * scope they were written in is complete. A Scope says whose file a node came from, which decides
 * both where its paths start and which file an error names.
 */
#include "platform/scene_build.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include "platform/engine.hpp"

namespace vl {

using nlohmann::json;

namespace {
// Compared with the depth of a node, where a root is 0. Entering a template adds one level and its
// children another, so a template that holds itself as a child is built at depths 0, 2, 4 up to 32
// and refused at 34.
constexpr int kMaxDepth = 32;
// Positions, rotations and scales as written: far beyond any level, and far
// enough from float's limits that a child's world pose stays finite.
constexpr double kMaxCoordinate = 1e6;

// The keys with a fixed meaning on an entity. On a template instance other keys are taken as
// component names, so a key added here must also be handled in applyEntityKeys, or it is accepted
// and ignored.
const char* kEntityKeys[] = {"name",     "tag",   "layer",      "active",  "position",
                             "rotation", "scale", "components", "children"};

bool isEntityKey(const std::string& k) {
    for (const char* e : kEntityKeys)
        if (k == e) return true;
    return false;
}

// Recursion here is bounded: documents are at most kMaxJsonDepth deep.
std::size_t countNodes(const json& node) {
    // A template instance counts as one node plus the children written on it; what the template
    // itself holds is not counted.
    std::size_t n = 1;
    if (node.is_object() && node.contains("children") && node["children"].is_array())
        for (const auto& c : node["children"]) n += countNodes(c);
    return n;
}

std::string lineCol(const std::string& text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// Reads two or three numbers, with fillZ standing in for a missing z: [2, 3] becomes (2, 3, 0) as
// a position and (2, 3, 1) as a scale. With uniform set, a single number fills all three axes, so
// 2 becomes (2, 2, 2).
vec3 readVec(const json& j, const char* what, float fillZ, bool uniform) {
    // Poses are floats: a larger number would turn infinite, and what the
    // physics and the drawing get must stay finite.
    auto inRange = [](const json& x) { return std::abs(x.get<double>()) <= kMaxCoordinate; };
    if (uniform && j.is_number()) {
        if (!inRange(j)) throw FieldError(std::string(what) + " " + j.dump() + " is out of range");
        const float s = j.get<float>();
        return vec3(s, s, s);
    }
    if (!j.is_array() || (j.size() != 2 && j.size() != 3))
        throw FieldError(std::string(what) + " must be [x, y] or [x, y, z], got " + j.dump());
    for (const auto& x : j) {
        if (!x.is_number())
            throw FieldError(std::string(what) + " must hold numbers, got " + j.dump());
        if (!inRange(x))
            throw FieldError(std::string(what) + " " + x.dump() + " is out of range (at most " +
                             std::to_string(static_cast<long>(kMaxCoordinate)) + " either way)");
    }
    return vec3(j[0].get<float>(), j[1].get<float>(), j.size() == 3 ? j[2].get<float>() : fillZ);
}
}  // namespace

SceneBuild::SceneBuild(Engine& engine, std::string label)
    : engine_(engine), label_(std::move(label)) {}

// Keeps only a pointer to the name, so the file path is not looked up unless an error needs it.
// The name must stay alive until label is first called.
SceneBuild::SceneBuild(Engine& engine, OfTemplate tmpl)
    : engine_(engine), labelTemplate_(&tmpl.name) {}

const std::string& SceneBuild::label() {
    if (labelTemplate_) {
        label_ = engine_.scenes.templates().fileOf(*labelTemplate_).string();
        labelTemplate_ = nullptr;
    }
    return label_;
}

// Blames the template's file for nodes written in a template, and this build's own label for the
// others.
std::string SceneBuild::labelOf(const Scope& scope) {
    return scope.templateName ? engine_.scenes.templates().fileOf(*scope.templateName).string()
                              : label();
}

SceneBuild::~SceneBuild() = default;

json SceneBuild::parseText(const std::string& text, const std::string& label) {
    try {
        // The handlers below run from specific to general: parse_error is itself a json exception
        // and alone carries the byte position.
        return parseJson(text, true);
    } catch (const json::parse_error& e) {
        std::string msg = e.what();
        // The library's message opens with its own error id and position; cutting to "syntax
        // error" leaves the useful part after the position worked out here. The reported byte
        // counts from 1, hence the minus one.
        const auto at = msg.find("syntax error");
        throw SceneError(label + ": malformed JSON at " +
                         lineCol(text, e.byte > 0 ? e.byte - 1 : 0) + ": " +
                         (at == std::string::npos ? msg : msg.substr(at)));
    } catch (const json::exception& e) {  // a number out of range ("1e999")
        throw SceneError(label + ": malformed JSON: " + e.what());
    } catch (const JsonDepthError& e) {
        throw SceneError(label + ": " + e.what());
    }
}

void SceneBuild::parse(const std::string& text) { setDocument(parseText(text, label_)); }

// Takes one document per build: next_, built_ and roots_ are not reset here.
void SceneBuild::setDocument(json doc) {
    if (!doc.is_object())
        throw SceneError(label_ + ": a scene file must be an object with \"entities\"");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "entities")
            throw SceneError(label_ + ": unknown top-level key \"" + it.key() + "\"");
    if (!doc.contains("entities") || !doc["entities"].is_array())
        throw SceneError(label_ + ": \"entities\" must be a list");
    doc_ = std::move(doc);
    total_ = 0;
    for (const auto& n : doc_["entities"]) total_ += countNodes(n);
    // An empty scene would otherwise make fraction divide by zero.
    if (total_ == 0) total_ = 1;
}

float SceneBuild::fraction() const {
    // built_ also counts entities made inside templates, which total_ leaves out, so the ratio can
    // pass 1. A scene of one instance whose template has three children ends at 4 / 1 and is
    // capped.
    return std::min(1.0f, static_cast<float>(built_) / static_cast<float>(total_));
}

// Builds whole roots until the budget, counted in document nodes, is used up. A root is not split,
// so a call can overshoot: with a budget of 10 and roots of 4 nodes, it builds three. Returns true
// once no root is left.
bool SceneBuild::buildSome(int budget) {
    const auto& list = doc_["entities"];
    int used = 0;
    while (next_ < list.size() && used < budget) {
        const json& node = list[next_];
        const Where name(node.is_object() && node.contains("name") && node["name"].is_string()
                             ? node["name"].get<std::string>()
                             : "#" + std::to_string(next_));
        Scope scene{nullptr, nullptr};
        roots_.push_back(buildNode(node, name, scene, 0));
        used += static_cast<int>(countNodes(node));
        ++next_;
    }
    return next_ >= list.size();
}

std::vector<std::unique_ptr<Entity>> SceneBuild::finish() {
    while (!buildSome(1 << 30)) {
    }
    // References are connected before the check because a required field that points at an entity
    // stays null until its assign has run.
    resolveScope(nullptr);
    for (const auto& r : roots_) checkTree(*r, true);
    return std::move(roots_);
}

// The template's own references are settled inside instantiateNode. The check leaves out required
// references, which the calling code may still set.
std::unique_ptr<Entity> SceneBuild::buildTemplate(const std::string& name) {
    Scope scene{nullptr, nullptr};
    auto e = instantiateNode(name, nullptr, Where(name), scene, 0);
    resolveScope(nullptr);
    checkTree(*e, false);
    return e;
}

void SceneBuild::checkTree(Entity& root, bool wholeScene) {
    // Components that judge themselves as a whole (a collider's shape as
    // the physics will see it), once every pose and field is in place; and
    // in a whole scene, the references it must set. (A template built on
    // its own at run time may have those set by the code that made it.)
    // Recursion is bounded: builds nest at most kMaxDepth deep.
    Entity* e = &root;
    // A parent's components are judged before its children, and the first problem ends the build.
    for (const auto& c : e->components()) {
        const TypeInfo& info = c->typeInfo();
        if (info.check) {
            const std::string problem = info.check(*c);
            if (!problem.empty())
                throw SceneError(label() + ": " + e->path() + ": " + info.name + ": " + problem);
        }
        if (!wholeScene) continue;
        for (const FieldInfo& f : info.fields)
            if (f.required && f.save(*c).is_null())
                throw SceneError(label() + ": " + e->path() + ": " + info.name + "." + f.name +
                                 " must be set");
    }
    // Children last first, the order this has always reported problems in.
    const auto& children = e->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) checkTree(**it, wholeScene);
}

// Called before the entity is created, so the limit holds for what is actually made: exactly
// kMaxEntities are allowed and the next one throws. Entities from templates count too.
void SceneBuild::countEntity(const Scope& scope, std::string_view where) {
    // Templates that include each other a few times each multiply: depth
    // alone does not bound what one file can make.
    if (++created_ > kMaxEntities)
        fail(scope, where,
             "more than " + std::to_string(kMaxEntities) +
                 " entities in one scene or template instance");
}

// Always throws. Callers depend on that and use the pointer or value they just tested without
// another check.
void SceneBuild::fail(const Scope& scope, std::string_view where, const std::string& what) {
    throw SceneError(labelOf(scope) + ": " + std::string(where) + ": " + what);
}

std::unique_ptr<Entity> SceneBuild::buildNode(const json& node, const Where& where,
                                              const Scope& scope, int depth) {
    if (depth > kMaxDepth)
        fail(scope, where, "entities nested too deeply (a template that includes itself?)");
    if (!node.is_object()) fail(scope, where, "an entity must be an object, got " + node.dump());
    if (node.contains("template")) {
        if (!node["template"].is_string())
            fail(scope, where, "\"template\" must be a template name");
        return instantiateNode(node["template"].get_ref<const std::string&>(), &node, where, scope,
                               depth);
    }
    static const std::string kUnnamed = "Entity";
    const std::string* name = &kUnnamed;
    if (node.contains("name")) {
        if (!node["name"].is_string()) fail(scope, where, "\"name\" must be a string");
        name = &node["name"].get_ref<const std::string&>();
        // A '/' separates the steps of a reference path, so a name holding one could not be
        // reached.
        if (name->empty() || name->find('/') != std::string::npos)
            fail(scope, where, "entity names must be non-empty and hold no '/'");
    }
    countEntity(scope, where);
    auto e = std::make_unique<Entity>(engine_, *name);
    applyEntityKeys(*e, node, where, scope, false, depth);
    ++built_;
    return e;
}

// Builds in two layers: first the template's document under its own scope, then the keys written
// on the instance under the scope of the including file. Values from the instance therefore win,
// and its components and children are added after the template's.
std::unique_ptr<Entity> SceneBuild::instantiateNode(const std::string& tname, const json* node,
                                                    const Where& where, const Scope& scope,
                                                    int depth) {
    const json* tdoc = nullptr;
    try {
        // The document is still being read while nested templates are fetched through the same
        // call, so it must stay where it is until this build is done with it.
        tdoc = &engine_.scenes.templates().get(tname);
    } catch (const std::exception& ex) {
        fail(scope, where, ex.what());
    }
    Scope tscope;
    tscope.templateName = &tname;
    // The template root: build the node, then its scope is that entity.
    if (!tdoc->is_object()) fail(tscope, tname, "a template must be one entity object");
    if (tdoc->contains("template"))
        fail(tscope, tname, "a template's root cannot itself be a template instance");
    const auto named = tdoc->find("name");
    // A name that is not a string falls back to the template's name only for now; applyEntityKeys
    // then rejects it with a proper error.
    const std::string& rootName =
        named != tdoc->end() && named->is_string() ? named->get_ref<const std::string&>() : tname;
    countEntity(scope, where);
    auto e = std::make_unique<Entity>(engine_, rootName);
    tscope.root = e.get();
    // Errors from in here name the template's file, but give the place in the scene where the
    // instance stands.
    applyEntityKeys(*e, *tdoc, where, tscope, false, depth + 1);
    // Must come before the instance's keys: an override may rename a child, and the template's own
    // paths would then no longer find it. It also uses up the pending entries that point at tname
    // while that string is surely alive.
    resolveScope(e.get());
    // The instance's own keys, written in the including file.
    if (node) applyEntityKeys(*e, *node, where, scope, true, depth);
    ++built_;
    return e;
}

// Serves two cases. With instance false, the node defines a new entity; with it true, the node
// changes one that a template already built, and a key naming a component holds new values for
// that component's fields. Components come before children, and overrides are applied before new
// children are added.
void SceneBuild::applyEntityKeys(Entity& e, const json& node, const Where& where,
                                 const Scope& scope, bool instance, int depth) {
    // Validate keys first.
    for (auto it = node.begin(); it != node.end(); ++it) {
        const std::string& k = it.key();
        if (isEntityKey(k)) continue;
        if (instance && (k == "template" || k == "overrides")) continue;
        // Checked before the node's own "components" list is read, so a key may name only a
        // component the entity already has.
        if (instance && e.getComponentByName(k)) continue;
        // Only sharpens the message: the component type exists, but this template does not use it.
        if (instance && ComponentRegistry::get().find(k))
            fail(scope, where, "the template has no " + k + " component to override");
        fail(scope, where, "unknown key \"" + k + "\"");
    }
    try {
        if (node.contains("name")) {
            if (!node["name"].is_string()) throw FieldError("\"name\" must be a string");
            e.name_ = node["name"].get_ref<const std::string&>();  // keeps its room
        }
        if (node.contains("tag")) {
            if (!node["tag"].is_string()) throw FieldError("\"tag\" must be a string");
            e.tag_ = node["tag"].get_ref<const std::string&>();
        }
        if (node.contains("layer")) {
            const json& l = node["layer"];
            if (!l.is_number_integer() || l.get<int>() < 0 || l.get<int>() > 31)
                throw FieldError("\"layer\" must be a whole number from 0 to 31");
            e.setLayer(l.get<int>());
        }
        if (node.contains("active")) {
            if (!node["active"].is_boolean()) throw FieldError("\"active\" must be true or false");
            e.setActive(node["active"].get<bool>());
        }
        if (node.contains("position"))
            e.setLocalPosition(readVec(node["position"], "position", 0, false));
        if (node.contains("rotation")) {
            const json& r = node["rotation"];
            if (r.is_number())
                e.setLocalEulerAngles(vec3(0, 0, r.get<float>()));
            else
                e.setLocalEulerAngles(readVec(r, "rotation", 0, false));
        }
        // A two-number scale gets z = 1, since 0 would flatten the entity along that axis.
        if (node.contains("scale")) e.setLocalScale(readVec(node["scale"], "scale", 1, true));
    } catch (const FieldError& ex) {
        fail(scope, where, ex.what());
    }
    if (node.contains("components")) addComponents(e, node["components"], where, scope);
    if (instance) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (isEntityKey(it.key()) || it.key() == "template" || it.key() == "overrides")
                continue;
            // Not null: the key check at the top let such a key through only because the entity
            // has that component.
            Component* c = e.getComponentByName(it.key());
            if (!it.value().is_object())
                fail(scope, where, it.key() + " must be an object of fields");
            applyFields(*c, it.value(), where, scope, false);
        }
        if (node.contains("overrides")) {
            const json& ov = node["overrides"];
            if (!ov.is_object())
                fail(scope, where, "\"overrides\" must map child paths to changes");
            for (auto it = ov.begin(); it != ov.end(); ++it) {
                // Paths start at the instance, and "" or "." means the instance's own root.
                Entity* target = it.key().empty() || it.key() == "." ? &e : e.find(it.key());
                if (!target)
                    fail(scope, where,
                         "override of \"" + it.key() + "\": the template has no such child");
                if (!it.value().is_object())
                    fail(scope, where, "override of \"" + it.key() + "\" must be an object");
                // Without this refusal, the call below would accept a "template" key, as it does
                // for an instance, and then quietly ignore it.
                if (it.value().contains("template") || it.value().contains("overrides"))
                    fail(scope, where, "override of \"" + it.key() + "\" cannot swap templates");
                Where at(where);
                at += '/';
                at += it.key();
                // The target counts as an instance too, so an override can change component fields
                // and add components or children of its own.
                applyEntityKeys(*target, it.value(), at, scope, true, depth);
            }
        }
    }
    if (node.contains("children")) {
        const json& ch = node["children"];
        if (!ch.is_array()) fail(scope, where, "\"children\" must be a list");
        e.children_.reserve(e.children_.size() + ch.size());
        Where at;
        for (std::size_t i = 0; i < ch.size(); ++i) {
            at.assign(where);
            // The place shown in errors uses the child's name, else its template's name, else its
            // index: the third unnamed child of Door is "Door/#2".
            at += '/';
            if (ch[i].is_object() && ch[i].contains("name") && ch[i]["name"].is_string())
                at += ch[i]["name"].get_ref<const std::string&>();
            else if (ch[i].is_object() && ch[i].contains("template") &&
                     ch[i]["template"].is_string())
                at += ch[i]["template"].get_ref<const std::string&>();
            else
                at += "#" + std::to_string(i);
            // The child's subtree is complete before it is attached. If building it throws, the
            // unique_ptr frees what was made.
            auto child = buildNode(ch[i], at, scope, depth + 1);
            e.attachChild(std::move(child));
        }
    }
}

void SceneBuild::addComponents(Entity& e, const json& list, const Where& where,
                               const Scope& scope) {
    if (!list.is_array()) fail(scope, where, "\"components\" must be a list");
    e.components_.reserve(e.components_.size() + list.size());
    for (const auto& c : list) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
            fail(scope, where, "each component needs a \"type\"");
        const std::string& type = c["type"].get_ref<const std::string&>();
        const TypeInfo* info = ComponentRegistry::get().find(type);
        if (!info) fail(scope, where, "unknown component type \"" + type + "\"");
        // The entity owns the new component; the pointer is only borrowed to fill in the fields.
        Component* comp = e.addComponent(info->create());
        applyFields(*comp, c, where, scope, true);
    }
}

// Only the keys present are loaded, so on an instance the template's values stay for the others.
// skipType lets through the "type" key of a component list entry; elsewhere it would be an unknown
// field.
void SceneBuild::applyFields(Component& c, const json& obj, const Where& where, const Scope& scope,
                             bool skipType) {
    const TypeInfo& info = c.typeInfo();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::string& k = it.key();
        if (skipType && k == "type") continue;
        // Handled here for every component, ahead of the described fields, so a field of that name
        // would never be reached.
        if (k == "enabled") {
            if (!it.value().is_boolean())
                fail(scope, where, info.name + ".enabled must be true or false");
            c.setEnabled(it.value().get<bool>());
            continue;
        }
        const FieldInfo* f = info.field(k);
        if (!f) fail(scope, where, info.name + " has no field \"" + k + "\"");
        // Pointed at for the read only, and put back after it (a field may
        // read others while it is read).
        const auto saved = std::tuple(currentScope_, currentWhere_, currentType_, currentField_);
        currentScope_ = &scope;
        currentWhere_ = &where;
        currentType_ = &info.name;
        currentField_ = &k;
        try {
            f->load(c, it.value(), *this);
        } catch (const FieldError& ex) {
            // Restored before fail, which throws and so never gets to the same line below.
            std::tie(currentScope_, currentWhere_, currentType_, currentField_) = saved;
            fail(scope, where, info.name + "." + k + ": " + ex.what());
        }
        std::tie(currentScope_, currentWhere_, currentType_, currentField_) = saved;
    }
}

// Reached from a field's load through the builder passed to it. The target may not be built yet,
// so the path and the assign callback are queued for resolveScope. Outside a field read there is
// no scope or place to record.
void SceneBuild::resolveEntity(const std::string& path, SmallFunction<void(Entity*)> assign) {
    PendingRef& p = pending_.emplace_back();
    p.path.assign(path);
    p.assign = std::move(assign);
    if (!currentScope_) return;
    // Scope and place are copied because the current pointers hold only while the field is read,
    // and the reference is settled later.
    p.scope = *currentScope_;
    // The 3 covers ": " and ".": "Door: DistanceJoint2D.connectedBody" takes 4 + 15 + 13 + 3 = 35
    // characters.
    p.where.reserve(currentWhere_->size() + currentType_->size() + currentField_->size() + 3);
    p.where += *currentWhere_;
    p.where += ": ";
    p.where += *currentType_;
    p.where += '.';
    p.where += *currentField_;
}

// In a template the path starts below its root, with "." for the root itself, so it cannot reach
// outside. In a scene the first step names a root: this build's roots are tried first, then
// entities that survive scene loads.
Entity* SceneBuild::lookup(const PendingRef& p) {
    if (p.scope.root) {
        if (p.path == ".") return p.scope.root;
        return p.scope.root->find(p.path);
    }
    const std::string_view path = p.path;
    const auto slash = path.find('/');
    // "Player/Arm" splits into "Player" and "Arm"; a plain "Player" leaves rest empty and means
    // the root itself.
    const std::string_view first = path.substr(0, slash);
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    for (const auto& r : roots_)
        if (r->name() == first) {
            // When several roots share a name, one that lacks the rest of the path is passed over
            // and the next is tried.
            if (Entity* e = rest.empty() ? r.get() : r->find(rest)) return e;
        }
    // Long-lived entities already in the world.
    for (const auto& r : engine_.roots())
        if (r->survivesLoads() && r->name() == first) return rest.empty() ? r.get() : r->find(rest);
    return nullptr;
}

// Settles only the references written in one scope, null meaning the scene itself; the others stay
// queued until their own tree is complete.
void SceneBuild::resolveScope(Entity* templateRoot) {
    if (std::none_of(pending_.begin(), pending_.end(),
                     [&](const PendingRef& p) { return p.scope.root == templateRoot; }))
        return;
    PendingList keep;
    PendingList mine;
    for (auto& p : pending_) {
        if (p.scope.root == templateRoot)
            mine.push_back(std::move(p));
        else
            keep.push_back(std::move(p));
    }
    // pending_ is put in order before any assign runs, so the loop below walks a private list that
    // new entries cannot disturb.
    pending_ = std::move(keep);
    for (auto& p : mine) {
        Entity* e = lookup(p);
        if (!e)
            throw SceneError(labelOf(p.scope) + ": " + std::string(p.where) + ": no entity at \"" +
                             std::string(p.path) + "\"");
        // The callback may still refuse the entity it is given; its error is reported with the
        // place saved when the field was read.
        try {
            p.assign(e);
        } catch (const FieldError& ex) {
            throw SceneError(labelOf(p.scope) + ": " + std::string(p.where) + ": " + ex.what());
        }
    }
}

}  // namespace vl
