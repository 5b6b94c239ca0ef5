#pragma once
// A bound operation: "call <Component>.<op> on <entity>, with this argument".
// UI controls and animation events hold these. Scene files write
//   { "target": "HUD/Controller", "call": "zUIGroupController.f_PausePanel_TurnOn" }
// ("arg" optional: a number, a string or a bool).
#include <string>

#include "platform/component.hpp"

namespace vl {

struct OpBinding {
    Ref<Entity> target;
    std::string component;
    std::string op;
    json arg;  // null: no argument
    bool valid() const { return !op.empty(); }
    // Calls it; logs (never throws) when the target or operation is missing.
    void invoke(Engine& e) const;
};

template <>
struct Codec<OpBinding> {
    static json save(const OpBinding& b);
    static void load(OpBinding& b, const json& j, LoadContext& ctx);
};

}  // namespace vl
