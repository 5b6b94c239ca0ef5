/*
 * Registers component types by name, runs their operations on JSON arguments, and gives the field
 * codecs their shared parsing and checking helpers.
 */
#include "platform/fields.hpp"

#include "platform/component.hpp"
#include "platform/engine.hpp"

namespace vl {

ComponentRegistry& ComponentRegistry::get() {
    // Built on first use, so registrars running during static initialisation find it ready.
    static ComponentRegistry r;
    return r;
}

void ComponentRegistry::add(TypeInfo* info) {
    for (auto*& t : types_)
        if (t->name == info->name) {
            // A repeated name takes over the earlier slot, keeping names unique.
            t = info;
            return;
        }
    types_.push_back(info);
}

const TypeInfo* ComponentRegistry::find(const std::string& name) const {
    for (auto* t : types_)
        if (t->name == name) return t;
    return nullptr;
}

void TypeInfo::call(Component& c, const std::string& opName, const json& arg) const {
    const OpInfo* o = op(opName);
    if (!o) throw FieldError(name + " has no operation " + opName);
    // Null stands for no argument; the type of a given one is checked in the operation's own
    // wrapper.
    if (o->arg == ArgKind::None && !arg.is_null())
        throw FieldError(name + "." + opName + " takes no argument");
    if (o->arg != ArgKind::None && arg.is_null())
        throw FieldError(name + "." + opName + " needs an argument");
    o->call(c, arg);
}

json parseJson(const std::string& text, bool comments) {
    const json::parser_callback_t limit = [](int depth, json::parse_event_t event, json&) {
        // The outermost list or object starts at depth 0, so 128 nested levels pass and the 129th
        // throws.
        if ((event == json::parse_event_t::object_start ||
             event == json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth)
            throw JsonDepthError("lists and objects nested more than " +
                                 std::to_string(kMaxJsonDepth) + " deep");
        return true;
    };
    return json::parse(text, limit, true, comments);
}

std::string entityPath(const Entity* e) { return e ? e->path() : std::string(); }

void checkTemplateExists(Engine& engine, const std::string& name) {
    if (!engine.scenes.templates().exists(name))
        throw FieldError("no template named \"" + name + "\"");
}

}  // namespace vl
