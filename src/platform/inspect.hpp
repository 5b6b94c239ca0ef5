#pragma once
// Reading and writing the world through the field lists: used by input
// scripts, the state dump, tools and tests.
#include <string>

#include "platform/fields.hpp"

namespace vl {

class Engine;
class Entity;
class Component;

// Resolves entity paths against the world at once.
class WorldContext : public LoadContext {
public:
    explicit WorldContext(Engine& e) : engine_(e) {}
    void resolveEntity(const std::string& path, SmallFunction<void(Entity*)> assign) override;
    Engine& engine() override { return engine_; }

private:
    Engine& engine_;
};

// "zPlayer.isDead" on the entity at `path`. All throw FieldError with a
// readable reason (no entity, no component, no field, bad value).
Component& componentAt(Engine& e, const std::string& path, const std::string& typeName);
json readField(Engine& e, const std::string& path, const std::string& cf);
void writeField(Engine& e, const std::string& path, const std::string& cf, const json& value);
void callOperation(Engine& e, const std::string& path, const std::string& componentDotOp,
                   const json& arg);

json dumpComponent(const Component& c);
json dumpEntity(const Engine& e, const Entity& entity);
// The whole state (see the README's --dump).
json dumpState(const Engine& e);

}  // namespace vl
