#pragma once
// Builds entity trees from scene and template documents.
//
// A scene file: { "entities": [ <entity>, ... ] }
// An entity:
//   { "name": "Saw", "tag": "Enemy", "layer": 9, "active": true,
//     "position": [x, y] | [x, y, z], "rotation": z-degrees | [x, y, z],
//     "scale": s | [x, y] | [x, y, z],
//     "components": [ { "type": "zSawMove", "enabled": true, "speed": 2, ... } ],
//     "children": [ <entity>, ... ] }
// A template instance (template files are one entity each, in
// assets/templates/<name>.json):
//   { "template": "prefab_Saw", "name": "Saw1", "position": [...],
//     "zSawMove": { "speed": 2 },                 // fields of the root's components
//     "overrides": { "Blade": { "tag": "Enemy", "zSpin": { "rate": 3 } } },
//     "children": [...], "components": [...] }     // added to the instance
// References are entity paths: in a scene file from the scene root
// ("Level/Door"), in a template file from the template root ("Blade/Tip",
// "." for the root itself).
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fields.hpp"

namespace vl {

class Engine;
class Entity;

struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SceneBuild : public LoadContext {
public:
    SceneBuild(Engine& engine, std::string label);
    // A build of one template at run time (buildTemplate): its messages name
    // the template's file, worked out only when there is one to write.
    struct OfTemplate {
        const std::string& name;  // outlives the build
    };
    SceneBuild(Engine& engine, OfTemplate tmpl);
    ~SceneBuild() override;

    // Parses a scene document (comments allowed); throws SceneError.
    void parse(const std::string& text);
    void setDocument(nlohmann::json doc);
    // Builds up to `budget` entities; true once every root is built.
    bool buildSome(int budget);
    float fraction() const;
    // Resolves references; returns the roots. Throws SceneError.
    std::vector<std::unique_ptr<Entity>> finish();

    // A whole template instance (for runtime instantiation). Throws SceneError.
    std::unique_ptr<Entity> buildTemplate(const std::string& name);

    // LoadContext
    void resolveEntity(const std::string& path, SmallFunction<void(Entity*)> assign) override;
    Engine& engine() override { return engine_; }

    static nlohmann::json parseText(const std::string& text, const std::string& label);

    // The most entities one build (a scene, or one template instance with
    // everything it includes) may create.
    static constexpr std::size_t kMaxEntities = 50000;

private:
    struct Scope {
        Entity* root = nullptr;  // template scope: its root; scene scope: nullptr
        // The template whose file wrote the references (null: the build's
        // own file); it lives in a document that outlasts the build.
        const std::string* templateName = nullptr;
    };
    // Where a node sits ("Level/Door", "prefab_Saw/Blade"): made for every
    // node, read only when something is wrong, so kept in recycled blocks.
    using Where = PoolString;
    struct PendingRef {
        PoolString path;
        SmallFunction<void(Entity*)> assign;
        Scope scope;
        Where where;
    };
    using PendingList = std::vector<PendingRef, PoolAllocator<PendingRef>>;
    std::unique_ptr<Entity> buildNode(const nlohmann::json& node, const Where& where,
                                      const Scope& scope, int depth);
    // An instance of template `tname`; `node` holds the instance's own keys
    // (null for none).
    std::unique_ptr<Entity> instantiateNode(const std::string& tname, const nlohmann::json* node,
                                            const Where& where, const Scope& scope, int depth);
    void applyEntityKeys(Entity& e, const nlohmann::json& node, const Where& where,
                         const Scope& scope, bool instance, int depth);
    void addComponents(Entity& e, const nlohmann::json& list, const Where& where,
                       const Scope& scope);
    void applyFields(Component& c, const nlohmann::json& obj, const Where& where,
                     const Scope& scope, bool skipTypeKeys);
    void resolveScope(Entity* templateRoot);
    Entity* lookup(const PendingRef& p);
    void checkTree(Entity& root, bool wholeScene);
    // The file that wrote what a scope holds.
    std::string labelOf(const Scope& scope);
    const std::string& label();
    void countEntity(const Scope& scope, std::string_view where);
    [[noreturn]] void fail(const Scope& scope, std::string_view where, const std::string& what);

    Engine& engine_;
    std::string label_;
    const std::string* labelTemplate_ = nullptr;  // set while label_ is still to work out
    nlohmann::json doc_;
    std::size_t next_ = 0;
    std::vector<std::unique_ptr<Entity>> roots_;
    PendingList pending_;
    // The field being read, for a reference it asks to resolve later: only
    // pointed at while it is read, so reading a field costs no copies.
    const Scope* currentScope_ = nullptr;
    const Where* currentWhere_ = nullptr;
    const std::string* currentType_ = nullptr;
    const std::string* currentField_ = nullptr;
    std::size_t built_ = 0, total_ = 1;
    std::size_t created_ = 0;
};

}  // namespace vl
