/*
 * Saves, loads and runs calls on a component named in data. Loading checks the component, the
 * operation and whether an argument fits, so mistakes surface as FieldErrors with the scene.
 * invoke() looks up the target and component afresh on each call, since either may have gone by
 * then, and logs a failure instead of passing it on.
 */
#include "platform/binding.hpp"

#include "platform/engine.hpp"

namespace vl {

void OpBinding::invoke(Engine& e) const {
    if (!valid()) return;
    Entity* t = target.get();
    if (!t) {
        e.log.error("bound call " + component + "." + op + ": its target is gone");
        return;
    }
    Component* c = t->getComponentByName(component);
    if (!c) {
        e.log.error("bound call: " + t->path() + " has no " + component);
        return;
    }
    try {
        c->typeInfo().call(*c, op, arg);
    } catch (const std::exception& ex) {
        e.log.error("bound call " + component + "." + op + " on " + t->path() +
                    " failed: " + ex.what());
    }
}

json Codec<OpBinding>::save(const OpBinding& b) {
    if (!b.valid()) return nullptr;
    json j = {{"target", Codec<Ref<Entity>>::save(b.target)}, {"call", b.component + "." + b.op}};
    if (!b.arg.is_null()) j["arg"] = b.arg;
    return j;
}

void Codec<OpBinding>::load(OpBinding& b, const json& j, LoadContext& ctx) {
    if (j.is_null()) {
        b = OpBinding{};
        return;
    }
    if (!j.is_object() || !j.contains("call") || !j["call"].is_string())
        throw FieldError("expected { \"target\": path, \"call\": \"Component.op\" }, got " +
                         j.dump());
    // Rejecting other keys turns a misspelt "arg" into an error instead of a silently missing
    // argument.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "target" && it.key() != "call" && it.key() != "arg")
            throw FieldError("unknown key \"" + it.key() + "\" in a bound call");
    const std::string call = j["call"].get<std::string>();
    // The first dot splits the name: "AudioSource.play" has it at 11, giving "AudioSource" and
    // "play". ".play" and "AudioSource." are refused.
    const auto dot = call.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == call.size())
        throw FieldError("\"call\" must be Component.operation, got \"" + call + "\"");
    b.component = call.substr(0, dot);
    b.op = call.substr(dot + 1);
    const TypeInfo* info = ComponentRegistry::get().find(b.component);
    if (!info) throw FieldError("unknown component \"" + b.component + "\" in a bound call");
    const OpInfo* op = info->op(b.op);
    if (!op) throw FieldError(b.component + " has no operation \"" + b.op + "\"");
    b.arg = j.contains("arg") ? j["arg"] : json(nullptr);
    // The two sides differ in both bad cases: an argument given to an operation that takes none,
    // or none given where one is needed. An explicit null counts as no argument.
    if ((op->arg == ArgKind::None) != b.arg.is_null())
        throw FieldError(b.component + "." + b.op +
                         (b.arg.is_null() ? " needs an argument" : " takes no argument"));
    if (j.contains("target")) {
        Codec<Ref<Entity>>::load(b.target, j["target"], ctx);
    }
    if (!j.contains("target") || j["target"].is_null())
        throw FieldError("a bound call needs a \"target\"");
    const std::string comp = b.component;
    const std::string path = j["target"].get<std::string>();
    // The callback holds its own copies of both strings, so it does not depend on b or j when it
    // runs.
    ctx.resolveEntity(path, [comp, path](Entity* e) {
        if (!e->getComponentByName(comp))
            throw FieldError("\"" + path + "\" has no " + comp + " to call");
    });
}

}  // namespace vl
